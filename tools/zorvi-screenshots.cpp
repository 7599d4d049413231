// Takes the README's pictures of the program: the thumbnail grid, one picture and the file list
// on a folder of pictures, the cell size dialog and the about box, each grabbed from the real
// windows. scripts/screenshots runs it on a virtual X server.
//
//     zorvi-screenshots FOLDER OUTPUT-FOLDER
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QWidget>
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

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: zorvi-screenshots FOLDER OUTPUT-FOLDER\n");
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
    form.FilterBox->setCurrentIndex(4);
    form.FilterBoxChange(form.FilterBox);
    form.PathDir->SetPath(folder, true);
    form.RefreshFolder();
    form.resize(760, 480);
    // The folder loads in the background: the grid is taken once every picture has arrived.
    QElapsedTimer loading;
    loading.start();
    while (form.Loading() && loading.elapsed() < 60'000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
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
