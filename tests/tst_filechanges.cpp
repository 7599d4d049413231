// A picture is what was read. A file changed on disk after its picture holds its bytes changes
// nothing that is shown, saved or copied; changed before (its bytes not read yet, or beyond the
// memory budget), the command that needs the bytes gives its error and the cell is drawn again
// from what the file holds now, so that nothing is written, copied or shown under another
// picture's thumbnail. On a first visit and on one whose thumbnails come from the desktop's
// cache, under UTF-8 and Shift-JIS names.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QSignalBlocker>
#include <QTemporaryDir>
#include <QtTest>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "browser/TForm1.h"
#include "graphics/FileIO.h"
#include "loading/PictureLoader.h"
#include "loading/ThumbnailCache.h"
#include "platform/MessageBox.h"
#include "platform/TApplication.h"
#include "platform/TSavePictureDialog.h"
#include "support/Answers.h"
#include "support/SaveDialogDriver.h"
#include "support/TestPictures.h"

namespace {

using savedialog::kShiftJisName;
using savedialog::WriteBytes;

const QColor kOld(200, 10, 10);
const QColor kNew(10, 10, 200);
const QSize kSize(300, 200);

// What the workers see of a test: the files opened, and a gate that holds every worker about to
// read a picture's bytes while it is shut. Shared with them, since the workers of a stopped load
// end on their own.
struct Hooks {
    std::atomic<int> opened{0};
    std::atomic<bool> shut{false};
    static std::shared_ptr<Hooks> Install() {
        auto hooks = std::make_shared<Hooks>();
        LoadSettings::beforeOpen = [hooks](const std::string&) { ++hooks->opened; };
        LoadSettings::beforeBytes = [hooks](const std::string&) {
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while (hooks->shut && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        };
        return hooks;
    }
};

QColor CentreOf(const QImage& image) {
    return image.isNull() ? QColor() : QColor(image.pixel(image.width() / 2, image.height() / 2));
}

bool Near(QColor a, QColor b) {
    return a.isValid() && b.isValid() && qAbs(a.red() - b.red()) <= 3 &&
           qAbs(a.green() - b.green()) <= 3 && qAbs(a.blue() - b.blue()) <= 3;
}

// Changes the file at path as named; false when that could not be done.
bool Change(const QString& change, const std::string& path, const std::string& folder) {
    const QByteArray fresh = SolidBmp(kSize.width(), kSize.height(), kNew);
    if (change == "rewrite") return WriteBytes(path, fresh);
    if (change == "rewrite, time set back") {
        struct stat before;
        if (::stat(path.c_str(), &before) != 0 || !WriteBytes(path, fresh)) return false;
        const timespec times[2] = {before.st_atim, before.st_mtim};
        return ::utimensat(AT_FDCWD, path.c_str(), times, 0) == 0;
    }
    if (change == "cut short") return ::truncate(path.c_str(), 1000) == 0;
    if (change == "replaced") {
        const std::string other = folder + "/other";
        return WriteBytes(other, fresh) && ::rename(other.c_str(), path.c_str()) == 0;
    }
    return ::unlink(path.c_str()) == 0;
}

}  // namespace

class TestFileChanges : public QObject {
    Q_OBJECT

  private slots:
    void init() { ThumbnailCache::Instance().SetEnabled(true); }
    void cleanup() {
        // The window is gone, and its workers with it.
        LoadSettings::memoryBudget = 0;
        LoadSettings::beforeOpen = nullptr;
        LoadSettings::beforeBytes = nullptr;
    }

    void changedFile_data() {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("warm");
        QTest::addColumn<QString>("when");
        for (const char* change :
             {"rewrite", "rewrite, time set back", "cut short", "replaced", "deleted"})
            for (bool warm : {false, true})
                for (const char* when :
                     {"after its bytes", "before its bytes", "beyond the budget"})
                    QTest::addRow("%s, %s visit, %s", change, warm ? "warm" : "first", when)
                        << QString::fromLatin1(change) << warm << QString::fromLatin1(when);
    }
    void changedFile() {
        QFETCH(QString, change);
        QFETCH(bool, warm);
        QFETCH(QString, when);
        QTemporaryDir dir;
        const std::string folder = QFile::encodeName(dir.path()).toStdString();
        // The warm visits under a Shift-JIS name, the first ones under a UTF-8 one.
        const std::string name = warm ? kShiftJisName : std::string("写真.bmp");
        const std::string path = folder + "/" + name;
        const QByteArray original = SolidBmp(kSize.width(), kSize.height(), kOld);
        QVERIFY(WriteBytes(path, original));
        QVERIFY(WriteBytes(folder + "/z.bmp", SolidBmp(40, 30, Qt::green)));
        const bool beyond = when == "beyond the budget";
        if (beyond) LoadSettings::memoryBudget = 1;

        Answers answers;
        const std::shared_ptr<Hooks> hooks = Hooks::Install();
        auto form = std::make_unique<TForm1>();
        // Opened before the window goes, however the test ends.
        const auto openGate = qScopeGuard([hooks] { hooks->shut = false; });
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        {
            const QSignalBlocker blocker(form->PathDir);
            form->PathDir->SetPath(folder, true);
        }
        const auto settled = [&] { return !form->Loading() && !form->ReadingBytes(); };
        if (warm) {
            form->RefreshFolder();
            QTRY_VERIFY_WITH_TIMEOUT(settled(), 20'000);
            form->loader.Store().WaitIdle();
        }
        hooks->opened = 0;
        hooks->shut = when == "before its bytes";
        form->RefreshFolder();
        QTRY_VERIFY_WITH_TIMEOUT(!form->Loading(), 20'000);
        // A warm visit opens no file for its thumbnails.
        if (warm)
            QCOMPARE(hooks->opened.load(), 0);
        else
            QVERIFY(hooks->opened.load() >= 2);
        if (when == "after its bytes") QTRY_VERIFY_WITH_TIMEOUT(settled(), 20'000);
        const auto& items = form->FileListBox1->Items();
        const int at = int(std::find(items.begin(), items.end(), name) - items.begin());
        QVERIFY(at < int(items.size()));
        form->FileListBox1->SetItemIndex(at);
        const TPicture* listed = form->PictureAt(at);
        QVERIFY(listed);
        QCOMPARE(listed->Deferred(), when != "after its bytes");
        QVERIFY(Near(CentreOf(listed->Graphic()->Rendition()), kOld));

        QVERIFY(Change(change, path, folder));
        const bool holdsNew = change != "cut short" && change != "deleted";
        const std::string target = folder + "/out.bmp";
        answers.target = target;
        form->mnuSaveAsClick(nullptr);
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        form->mnuCopyClick(nullptr);
        const QImage copied = QGuiApplication::clipboard()->image();
        form->mnuSelectClick(nullptr);
        const TPicture& shown = form->Image1->Picture();

        if (when == "after its bytes") {
            // What was read is what is saved, copied and shown.
            QVERIFY(answers.boxes.isEmpty());
            QCOMPARE(ReadFileBytes(target), original);
            QVERIFY(Near(CentreOf(copied), kOld));
            QCOMPARE(QSize(shown.Width(), shown.Height()), kSize);
            QVERIFY(Near(CentreOf(shown.Graphic()->FullImage()), kOld));
            return;
        }
        // Save As says it could not, and writes nothing.
        QVERIFY(answers.boxes.size() >= 1);
        QCOMPARE(answers.boxes[0].text, QStringLiteral("ﾌｧｲﾙの保存中にｴﾗｰ発生"));
        QVERIFY(!QFile::exists(QFile::decodeName(QByteArray::fromStdString(target))));
        // The cell shows what the file holds now: Copy and the view take that, never the old
        // thumbnail's picture.
        const TPicture* now = form->PictureAt(at);
        if (holdsNew) {
            QVERIFY(now);
            QVERIFY(Near(CentreOf(now->Graphic()->Rendition()), kNew));
            QCOMPARE(answers.boxes.size(), 1);
            QVERIFY(Near(CentreOf(copied), kNew));
            QVERIFY(Near(CentreOf(shown.Graphic()->FullImage()), kNew));
        } else {
            // Gone or damaged: no picture of the old one anywhere.
            QVERIFY(!now || now->Graphic()->Identity() == IdentityOf(path));
            QVERIFY(!Near(CentreOf(copied), kOld));
            QVERIFY(shown.Empty() || !Near(CentreOf(shown.Graphic()->FullImage()), kOld));
            if (change == "deleted") {
                QVERIFY(!now);
                QCOMPARE(answers.boxes.size(), 2);
                QCOMPARE(answers.boxes[1].text, QStringLiteral("ｺﾋﾟｰできませんでした"));
                QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
            }
        }
        ::unlink(path.c_str());
    }
};

int main(int argc, char** argv) {
    QTemporaryDir config;
    QTemporaryDir cache;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(cache.path()));
    TApplication application(argc, argv);
    application.Title = QStringLiteral("Zorvi");
    TestFileChanges test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_filechanges.moc"
