// Save As and Copy through the main window, with the save dialog and message boxes answered
// through their seams.
#include <sys/stat.h>
#include <unistd.h>

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QTemporaryDir>
#include <QtTest>
#include <cerrno>

#include "browser/TForm1.h"
#include "graphics/FileIO.h"
#include "loading/ThumbnailCache.h"
#include "platform/MessageBox.h"
#include "platform/TApplication.h"
#include "platform/TSavePictureDialog.h"
#include "support/Corpora.h"
#include "support/OrientedJpeg.h"
#include "support/SaveDialogDriver.h"
#include "support/TestPictures.h"
#include "support/TreeChange.h"

namespace {

QByteArray Fixture(const char* name) {
    QFile f(Borrowed(name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

struct Box {
    QString text, caption;
    int flags;
};

// Answers every message box with `answer` and keeps what was asked.
struct Boxes {
    QList<Box> shown;
    int answer = Mb::kIdYes;
    // Runs while a box is up, as events may in its loop.
    std::function<void()> whileShown;
    Boxes() {
        SetMessageBoxHook([this](const QString& t, const QString& c, int f) {
            shown << Box{t, c, f};
            if (whileShown) whileShown();
            return (f & 0x0F) == Mb::kYesNo ? answer : Mb::kIdOk;
        });
    }
    ~Boxes() { SetMessageBoxHook({}); }
};

// The save dialog answers with `target` (or is cancelled when it is empty).
struct SaveAnswer {
    std::string opened, target;
    int runs = 0;
    SaveAnswer() {
        TSavePictureDialog::SetExecuteHook([this](TSavePictureDialog& d) {
            ++runs;
            opened = d.FileName;
            if (target.empty()) return false;
            d.FileName = target;
            return true;
        });
    }
    ~SaveAnswer() { TSavePictureDialog::SetExecuteHook({}); }
};

// 写真.bmp, and a folder 画像, in Shift-JIS bytes.
const std::string kShiftJisPhoto = "\x8e\xca\x90\x5e.bmp";
const std::string kShiftJisFolder = "\x89\xe6\x91\x9c";

const QString kTypeQuestion =
    QStringLiteral("保存するﾌｧｲﾙﾀｲﾌﾟがｿｰｽと違っています\n結果は不定です。続けますか？");

}  // namespace

class TestSaveAsCopy : public QObject {
    Q_OBJECT
    std::unique_ptr<TForm1> form;
    QTemporaryDir dir;

    std::string Path(const char* name) const {
        return QFile::encodeName(dir.filePath(QString::fromLatin1(name))).toStdString();
    }
    void Put(const char* name, const QByteArray& bytes) {
        QFile f(dir.filePath(QString::fromLatin1(name)));
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size());
    }
    // Lists the folder with the type box's "all" entry and selects name.
    void Select(const char* name) {
        form->FileListBox1->SetMask(FilterMasks[4]);
        form->PathDir->SetPath(QFile::encodeName(dir.path()).toStdString(), true);
        form->RefreshFolder();
        const auto& items = form->FileListBox1->Items();
        const auto it = std::find(items.begin(), items.end(), std::string(name));
        QVERIFY(it != items.end());
        form->FileListBox1->SetItemIndex(int(it - items.begin()));
    }

    // Selects name once the folder tree's delayed change (which refreshes the folder and
    // selects its first file) has come and gone and the folder's pictures have loaded, so that
    // a dialog's event loop finds it settled.
    void SelectSettled(const char* name) {
        Select(name);
        QTRY_VERIFY(!ChangePending(*form->PathDir) && !form->Loading());
        Select(name);
        // What a command works on is what was read: the pictures hold their bytes.
        QTRY_VERIFY(!form->Loading() && !form->ReadingBytes());
    }

  private slots:
    void init() {
        form = std::make_unique<TForm1>();
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        // Pictures read from their files: files rewritten after the load keep what was read.
        ThumbnailCache::Instance().SetEnabled(false);
        Put("a.bmp", SolidBmp(6, 4, qRgb(200, 10, 10)));
        Put("a.jpg", Fixture("testorig.jpg"));
        Put("i.ico", Fixture("ico/dotnet/256x256_seven_entries_multiple_bits.ico"));
        Put("damaged.bmp", "BM not a bitmap");
    }
    void cleanupTestCase() {
        // The temporary folder's own removal goes through QString and leaves such names behind.
        const std::string folder = QFile::encodeName(dir.path()).toStdString();
        ::unlink((folder + "/" + savedialog::kShiftJisName).c_str());
        ::unlink((folder + "/" + kShiftJisPhoto).c_str());
        ::unlink((folder + "/" + kShiftJisFolder + "/" + kShiftJisPhoto).c_str());
        ::rmdir((folder + "/" + kShiftJisFolder).c_str());
    }
    void cleanup() {
        form.reset();
        QFile::remove(QFile::decodeName(qgetenv("XDG_CONFIG_HOME")) + "/NAVO/Zorvi.conf");
    }

    void compareFileTypes_data() {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("target");
        QTest::addColumn<int>("result");
        QTest::newRow("same tail, other case") << "/p/a.bmp"
                                               << "/p/b.BMP" << 0;
        QTest::newRow("jpg and jpeg") << "/p/a.jpg"
                                      << "/p/b.jpeg" << 1;
        QTest::newRow("no extension") << "/p/a.bmp"
                                      << "/p/picture" << 1;
        QTest::newRow("four characters") << "/p/a.bmp"
                                         << "/abc" << -1;
        QTest::newRow("short source") << "/a.b"
                                      << "/p/b.bmp" << -1;
        QTest::newRow("tails in characters") << "/p/日本.bmp"
                                             << "/p/x.bmp" << 0;
        QTest::newRow("kana tail") << "/p/ｱｲｳｴｵ"
                                   << "/p/xｱｲｳｴ" << 1;
    }
    void compareFileTypes() {
        QFETCH(QString, source);
        QFETCH(QString, target);
        QFETCH(int, result);
        QCOMPARE(form->CompareFileTypes(source.toStdString(), target.toStdString()), result);
    }

    void saveAs() {
        Boxes boxes;
        SaveAnswer save;
        Select("a.bmp");
        // Same type: no question, the bitmap's bytes are written.
        save.target = Path("b.BMP");
        form->mnuSaveAsClick(nullptr);
        QCOMPARE(save.opened, Path("a.bmp"));
        QVERIFY(boxes.shown.isEmpty());
        QCOMPARE(ReadFileBytes(Path("b.BMP")), ReadFileBytes(Path("a.bmp")));

        // Another type: asked; No writes nothing, Yes writes the bitmap under that name.
        save.target = Path("b.jpg");
        boxes.answer = Mb::kIdNo;
        form->mnuSaveAsClick(nullptr);
        QCOMPARE(boxes.shown.size(), 1);
        QCOMPARE(boxes.shown[0].text, kTypeQuestion);
        QCOMPARE(boxes.shown[0].caption, QStringLiteral("Zorvi"));
        QCOMPARE(boxes.shown[0].flags, 0x24);
        QVERIFY(!QFile::exists(dir.filePath("b.jpg")));
        boxes.answer = Mb::kIdYes;
        save.target = Path("picture");
        form->mnuSaveAsClick(nullptr);
        QCOMPARE(ReadFileBytes(Path("picture")), ReadFileBytes(Path("a.bmp")));

        // A name too short to judge.
        boxes.shown.clear();
        save.target = "/abc";
        form->mnuSaveAsClick(nullptr);
        QCOMPARE(boxes.shown.size(), 1);
        QCOMPARE(boxes.shown[0].text, QStringLiteral("ﾌｧｲﾙﾀｲﾌﾟが不正です。"));
        QCOMPARE(boxes.shown[0].caption, QStringLiteral("Zorviｴﾗｰ"));
        QCOMPARE(boxes.shown[0].flags, 0x30);
        QVERIFY(!QFile::exists("/abc"));

        // A write that fails (the name is a folder) reports, and the folder stays as it was.
        boxes.shown.clear();
        QVERIFY(QDir(dir.path()).mkdir("folder.bmp"));
        save.target = Path("folder.bmp");
        form->mnuSaveAsClick(nullptr);
        QCOMPARE(boxes.shown.size(), 1);
        QCOMPARE(boxes.shown[0].text, QStringLiteral("ﾌｧｲﾙの保存中にｴﾗｰ発生"));
        QVERIFY(QFileInfo(dir.filePath("folder.bmp")).isDir());

        // Over the source itself: rewritten from the picture in memory. The write replaces the
        // file (a new inode), so doing nothing cannot pass for it.
        boxes.shown.clear();
        const QByteArray before = ReadFileBytes(Path("a.bmp"));
        struct stat old {};
        QCOMPARE(::stat(Path("a.bmp").c_str(), &old), 0);
        save.target = Path("a.bmp");
        form->mnuSaveAsClick(nullptr);
        QVERIFY(boxes.shown.isEmpty());
        QCOMPARE(ReadFileBytes(Path("a.bmp")), before);
        struct stat now {};
        QCOMPARE(::stat(Path("a.bmp").c_str(), &now), 0);
        QVERIFY(now.st_ino != old.st_ino);

        // JPEG saved as .jpeg: asked, then its own data is written.
        Select("a.jpg");
        save.target = Path("b.jpeg");
        form->mnuSaveAsClick(nullptr);
        QCOMPARE(boxes.shown.size(), 1);
        QCOMPARE(ReadFileBytes(Path("b.jpeg")), ReadFileBytes(Path("a.jpg")));

        // A cancelled dialog writes nothing.
        save.target.clear();
        form->mnuSaveAsClick(nullptr);
        QCOMPARE(boxes.shown.size(), 1);

        // Direct mode with a damaged file: nothing visible, not even the dialog.
        form->DirectMode = true;
        Select("damaged.bmp");
        const int runs = save.runs;
        form->mnuSaveAsClick(nullptr);
        QCOMPARE(save.runs, runs);
        QCOMPARE(boxes.shown.size(), 1);
    }

    void copy() {
        Boxes boxes;
        QClipboard* clipboard = QGuiApplication::clipboard();
        Select("a.bmp");
        form->mnuCopyClick(nullptr);
        QVERIFY(boxes.shown.isEmpty());
        QCOMPARE(qvariant_cast<QImage>(clipboard->mimeData()->imageData()).size(), QSize(6, 4));

        // An icon goes through the question: No leaves the clipboard empty and says nothing.
        Select("i.ico");
        boxes.answer = Mb::kIdNo;
        form->mnuCopyClick(nullptr);
        QCOMPARE(boxes.shown.size(), 1);
        QCOMPARE(boxes.shown[0].text, QStringLiteral("ﾋﾞｯﾄﾏｯﾌﾟで保存されます\nよろしいですか？"));
        QCOMPARE(boxes.shown[0].flags, 0x24);
        const QMimeData* data = clipboard->mimeData();
        QVERIFY(!data || !data->hasImage());
        // Yes puts the 16 × 16 bitmap of the icon there.
        boxes.answer = Mb::kIdYes;
        form->mnuCopyClick(nullptr);
        QCOMPARE(boxes.shown.size(), 2);
        QCOMPARE(qvariant_cast<QImage>(clipboard->mimeData()->imageData()).size(), QSize(16, 16));
        // The icon's picture in the list is unchanged.
        QCOMPARE(form->PictureAt(form->FileListBox1->ItemIndex())->Width(), 32);

        // Direct mode with a damaged file: the failure message at once, no question.
        form->DirectMode = true;
        Select("damaged.bmp");
        form->mnuCopyClick(nullptr);
        QCOMPARE(boxes.shown.size(), 3);
        QCOMPARE(boxes.shown[2].text, QStringLiteral("ｺﾋﾟｰできませんでした"));
        QCOMPARE(boxes.shown[2].caption, QStringLiteral("Zorviｴﾗｰ"));
        QCOMPARE(boxes.shown[2].flags, 0x30);
    }

    // A photo stored 64 × 32 with the EXIF orientation 6 (a quarter turn clockwise): the listed
    // picture, the clipboard, the single view and its caption have it upright (32 × 64); Save As
    // writes the file's own bytes, EXIF block and all.
    void orientedPhotoIsUpright() {
        Boxes boxes;
        SaveAnswer save;
        const QByteArray bytes = OrientedJpeg(64, 32, 6);
        Put("turned.jpg", bytes);
        SelectSettled("turned.jpg");
        const TPicture* listed = form->PictureAt(form->FileListBox1->ItemIndex());
        QVERIFY(listed);
        QCOMPARE(QSize(listed->Width(), listed->Height()), QSize(32, 64));
        QVERIFY(SameQuarters(QuartersOf(listed->Graphic()->Rendition()), UprightQuarters(6)));

        form->mnuCopyClick(nullptr);
        const QImage copied =
            qvariant_cast<QImage>(QGuiApplication::clipboard()->mimeData()->imageData());
        QCOMPARE(copied.size(), QSize(32, 64));
        QVERIFY(SameQuarters(QuartersOf(copied), UprightQuarters(6)));

        save.target = Path("saved.jpg");
        form->mnuSaveAsClick(nullptr);
        QCOMPARE(ReadFileBytes(Path("saved.jpg")), bytes);

        form->mnuSelectClick(nullptr);
        QCOMPARE(form->StatusBar1->PanelText(1), QStringLiteral("(32, 64)"));
        const QImage shown = form->Image1->grab().toImage().copy(0, 0, 32, 64);
        QVERIFY(SameQuarters(QuartersOf(shown), UprightQuarters(6)));
        QVERIFY(boxes.shown.isEmpty());
    }

    // Save As through the real dialog on names that are not UTF-8: a name kept or picked from
    // the listing is written to the file with exactly those bytes, after the overwrite question;
    // a name typed anew is written in UTF-8. No other file appears.
    void saveAsKeepsNameBytes() {
        using namespace savedialog;
        Boxes boxes;
        const std::string folder = QFile::encodeName(dir.path()).toStdString();
        const std::string sjis = folder + "/" + kShiftJisName;
        const std::string utf8 = folder + "/写真.bmp";
        const QByteArray green = SolidBmp(3, 3, qRgb(0, 200, 0));
        QVERIFY(WriteBytes(sjis, green));
        QVERIFY(WriteBytes(utf8, SolidBmp(5, 5, qRgb(0, 0, 200))));
        const std::vector<std::string> before = NamesIn(folder);

        // Kept: the file on disk was spoilt after listing; saving rewrites it from memory.
        for (const std::string& path : {sjis, utf8}) {
            SelectSettled(path.substr(folder.size() + 1).c_str());
            QVERIFY(WriteBytes(path, "spoilt"));
            boxes.shown.clear();
            QString field;
            Driver driver([&](QDialog* d) {
                field = NameField(d)->text();
                PressEnter(d);
            });
            form->mnuSaveAsClick(nullptr);
            QCOMPARE(field, QString::fromUtf8(path == sjis ? "画像.bmp" : "写真.bmp"));
            QCOMPARE(boxes.shown.size(), 1);
            QCOMPARE(boxes.shown[0].text,
                     field + QStringLiteral(" は既に存在します。\n置き換えますか?"));
            QCOMPARE(ReadFileBytes(path).left(2), QByteArray("BM"));
        }
        QCOMPARE(ReadFileBytes(sjis), green);

        // Picked from the listing: the red bitmap goes into the Shift-JIS file.
        SelectSettled("a.bmp");
        boxes.shown.clear();
        Driver picking([&](QDialog* d) {
            QTRY_VERIFY_WITH_TIMEOUT(ListedNames(d).contains("画像.bmp"), 5000);
            QVERIFY(ClickEntry(d, "画像.bmp"));
            PressEnter(d);
        });
        form->mnuSaveAsClick(nullptr);
        QCOMPARE(boxes.shown.size(), 1);
        QCOMPARE(ReadFileBytes(sjis), ReadFileBytes(Path("a.bmp")));
        QCOMPARE(NamesIn(folder), before);

        // Typed anew: a UTF-8 name, no question.
        boxes.shown.clear();
        Driver typing([&](QDialog* d) {
            TypeName(d, QStringLiteral("新規.bmp"));
            PressEnter(d);
        });
        form->mnuSaveAsClick(nullptr);
        QCOMPARE(boxes.shown.size(), 0);
        QCOMPARE(ReadFileBytes(folder + "/新規.bmp"), ReadFileBytes(Path("a.bmp")));
        std::vector<std::string> after = before;
        after.push_back("新規.bmp");
        std::sort(after.begin(), after.end());
        QCOMPARE(NamesIn(folder), after);
    }

    // A name typed as a file is shown, in the folder or in a folder typed before it, is that
    // file whatever its bytes: the overwrite question comes, and the file gets the picture. No
    // second file shown so appears.
    void saveAsTypedShownName_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QByteArray>("subfolder");  // bytes; empty for the listed folder
        QTest::newRow("in the folder") << "写真.bmp" << QByteArray();
        QTest::newRow("in a Shift-JIS folder")
            << "画像/写真.bmp" << QByteArray::fromStdString(kShiftJisFolder);
    }
    void saveAsTypedShownName() {
        using namespace savedialog;
        QFETCH(QString, typed);
        QFETCH(QByteArray, subfolder);
        Boxes boxes;
        std::string where = QFile::encodeName(dir.path()).toStdString();
        if (!subfolder.isEmpty()) {
            where += "/" + subfolder.toStdString();
            QVERIFY(::mkdir(where.c_str(), 0755) == 0 || errno == EEXIST);
        }
        // Only the Shift-JIS file is shown so.
        ::unlink((where + "/写真.bmp").c_str());
        const std::string target = where + "/" + kShiftJisPhoto;
        QVERIFY(WriteBytes(target, SolidBmp(3, 3, qRgb(0, 200, 0))));
        const std::vector<std::string> before = NamesIn(where);
        SelectSettled("a.bmp");
        Driver driver([&](QDialog* d) {
            TypeName(d, typed);
            PressEnter(d);
        });
        form->mnuSaveAsClick(nullptr);
        QCOMPARE(boxes.shown.size(), 1);
        QCOMPARE(boxes.shown[0].text,
                 QStringLiteral("写真.bmp は既に存在します。\n置き換えますか?"));
        QCOMPARE(ReadFileBytes(target), ReadFileBytes(Path("a.bmp")));
        QCOMPARE(NamesIn(where), before);
    }

    // The folder refreshed while the dialog or the question is up (the tree's delayed change
    // does so) frees the list's pictures: Save As and Copy still use the picture they began with.
    void refreshWhileAsking() {
        using namespace savedialog;
        Boxes boxes;
        SelectSettled("a.bmp");
        Driver driver([&](QDialog* d) {
            form->RefreshFolder();
            TypeName(d, QStringLiteral("kept.bmp"));
            PressEnter(d);
        });
        form->mnuSaveAsClick(nullptr);
        QCOMPARE(ReadFileBytes(Path("kept.bmp")), ReadFileBytes(Path("a.bmp")));

        SelectSettled("i.ico");
        boxes.whileShown = [this] { form->RefreshFolder(); };
        form->mnuCopyClick(nullptr);
        QCOMPARE(boxes.shown.size(), 1);
        const QImage copied = qvariant_cast<QImage>(QGuiApplication::clipboard()->image());
        QCOMPARE(copied.size(), QSize(16, 16));
        QVERIFY(copied.pixel(8, 8) != qRgb(255, 255, 255));
    }

    // The type filter narrows the listing only: the typed name and the format written stay.
    void saveAsFilterKeepsName() {
        using namespace savedialog;
        Boxes boxes;
        SelectSettled("a.jpg");
        const QString typed = QFile::decodeName(QByteArray::fromStdString(Path("filt.jpg")));
        QString afterFilter;
        Driver driver([&](QDialog* d) {
            TypeName(d, typed);
            ChooseType(d, 3);
            afterFilter = NameField(d)->text();
            PressEnter(d);
        });
        form->mnuSaveAsClick(nullptr);
        QCOMPARE(afterFilter, typed);
        QVERIFY(boxes.shown.isEmpty());
        QCOMPARE(ReadFileBytes(Path("filt.jpg")), ReadFileBytes(Path("a.jpg")));
        QVERIFY(!QFile::exists(dir.filePath("filt.bmp")));
    }
};

int main(int argc, char** argv) {
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    TApplication application(argc, argv);
    application.Title = QStringLiteral("Zorvi");
    TestSaveAsCopy test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_saveas_copy.moc"
