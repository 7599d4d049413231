// Takes the README's pictures of the program: the thumbnail grid, one picture and the file list
// on a folder of pictures, the cell size dialog and the about box, each grabbed from the real
// windows. With --readable it takes the tool bar with the type box closed and open, and the
// status bar showing one picture, named after the screen's logical dpi (QT_FONT_DPI sets it):
// screenshot-typebox-96.png, screenshot-statusbar-96.png. scripts/screenshots runs it on a
// virtual X server.
//
//     zorvi-screenshots FOLDER OUTPUT-FOLDER
//     zorvi-screenshots --readable FOLDER OUTPUT-FOLDER
#include <QAbstractItemView>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPainter>
#include <QScreen>
#include <QTemporaryDir>
#include <QWidget>
#include <algorithm>
#include <cstdio>

#include "browser/TForm1.h"
#include "dialogs/TAboutForm.h"
#include "dialogs/TSizeForm.h"
#include "platform/TApplication.h"
#include "platform/TFileListBox.h"

namespace {

// Lets the windows settle: shown, laid out and painted.
void Settle(int ms) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

bool Save(QWidget* window, const QString& folder, const char* name) {
    Settle(300);
    const QString path = folder + QLatin1Char('/') + QLatin1String(name);
    if (!window->grab().save(path)) {
        std::fprintf(stderr, "zorvi-screenshots: cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

bool SaveImage(const QImage& image, const QString& folder, const QString& name) {
    const QString path = folder + QLatin1Char('/') + name;
    if (!image.save(path)) {
        std::fprintf(stderr, "zorvi-screenshots: cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

void WaitForLoad(TForm1& form) {
    QElapsedTimer loading;
    loading.start();
    while (form.Loading() && loading.elapsed() < 60'000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// The tool bar with the type box closed, above it with its list open (taken from the screen, as
// the list is a window of its own); and the status bar with the first picture of folder shown.
bool TakeReadable(TForm1& form, const std::string& folder, const QString& out) {
    const QString dpi = QString::number(qRound(form.screen()->logicalDotsPerInchY()));
    form.FilterBox->setCurrentIndex(3);
    form.FilterBoxChange(form.FilterBox);
    form.PathDir->SetPath(folder, true);
    form.RefreshFolder();
    WaitForLoad(form);
    form.FileListBox1->SetItemIndex(0);
    form.mnuSelectClick(nullptr);
    Settle(300);
    bool ok = SaveImage(form.StatusBar1->grab().toImage(), out,
                        QStringLiteral("screenshot-statusbar-%1.png").arg(dpi));

    const QImage closed = form.Panel1->grab().toImage();
    form.FilterBox->showPopup();
    Settle(300);
    const QWidget* list = form.FilterBox->view()->window();
    const QPoint origin = form.Panel1->mapToGlobal(QPoint(0, 0));
    const QRect listBounds = list->frameGeometry();
    const int width = std::max(form.Panel1->width(), listBounds.right() + 1 - origin.x());
    const int height = std::max(form.Panel1->height(), listBounds.bottom() + 1 - origin.y());
    const QImage open =
        form.screen()->grabWindow(0, origin.x(), origin.y(), width, height).toImage();
    form.FilterBox->hidePopup();
    QImage both(std::max(closed.width(), open.width()), closed.height() + 8 + open.height(),
                QImage::Format_RGB32);
    both.fill(Qt::white);
    QPainter painter(&both);
    painter.drawImage(0, 0, closed);
    painter.drawImage(0, closed.height() + 8, open);
    painter.end();
    ok = SaveImage(both, out, QStringLiteral("screenshot-typebox-%1.png").arg(dpi)) && ok;
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    const bool readable = argc == 4 && std::string(argv[1]) == "--readable";
    if (readable) {
        argv[1] = argv[0];
        ++argv;
        --argc;
    }
    if (argc != 3) {
        std::fprintf(stderr, "usage: zorvi-screenshots [--readable] FOLDER OUTPUT-FOLDER\n");
        return 2;
    }
    // Settings of its own, so that the window opens at its designed size.
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    Q_INIT_RESOURCE(zorvi);
    TApplication application(argc, argv);
    application.Title = QStringLiteral("Zorvi");
    const std::string folder = argv[1];
    const QString out = QFile::decodeName(argv[2]);
    QDir().mkpath(out);

    TForm1 form;
    form.show();
    Settle(300);
    if (readable) return TakeReadable(form, folder, out) ? 0 : 1;
    form.FilterBox->setCurrentIndex(4);
    form.FilterBoxChange(form.FilterBox);
    form.PathDir->SetPath(folder, true);
    form.RefreshFolder();
    form.resize(760, 480);
    // The folder loads in the background: the grid is taken once every picture has arrived.
    WaitForLoad(form);
    bool ok = Save(&form, out, "screenshot-grid.png");
    form.FileListBox1->SetItemIndex(form.FileListBox1->Count() / 2);
    form.mnuSelectClick(nullptr);
    ok = Save(&form, out, "screenshot-single.png") && ok;
    form.mnuFileListClick(nullptr);
    ok = Save(&form, out, "screenshot-list.png") && ok;

    TSizeForm size(&form, 64, 64);
    size.show();
    ok = Save(&size, out, "screenshot-size.png") && ok;
    size.close();
    TAboutForm about(&form);
    about.show();
    ok = Save(&about, out, "screenshot-about.png") && ok;
    about.close();
    return ok ? 0 : 1;
}
