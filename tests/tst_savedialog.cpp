// The save dialog, driven as a person would: its filters narrow the listing without touching the
// name, names come back as the bytes they were listed with, it previews the file under the cursor
// without holding the window, it speaks Japanese, and the test seam answers it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>

#include "graphics/Exception.h"
#include "graphics/Limits.h"
#include "platform/FileListing.h"
#include "platform/MessageBox.h"
#include "platform/PreviewLoader.h"
#include "platform/TApplication.h"
#include "platform/TSavePictureDialog.h"
#include "support/SaveDialogDriver.h"
#include "support/TestPictures.h"

using namespace savedialog;

namespace {

const char* const kFilter =
    "すべてのファイル (*.jpg;*.jpeg;*.bmp;*.ico;*.emf;*.wmf)|*.jpg;*.jpeg;*.bmp;*.ico;*.emf;*.wmf|"
    "JPEG イメージファイル (*.jpg)|*.jpg|JPEG イメージファイル (*.jpeg)|*.jpeg|"
    "ビットマップ (*.bmp)|*.bmp|アイコン (*.ico)|*.ico|エンハンス メタファイル (*.emf)|*.emf|"
    "メタファイル (*.wmf)|*.wmf";

struct Box {
    QString text, caption;
    int flags;
};

// Answers the message boxes (the overwrite question) with the answers in turn, then Yes.
struct Boxes {
    QList<Box> shown;
    QList<int> answers;
    Boxes() {
        SetMessageBoxHook([this](const QString& t, const QString& c, int f) {
            shown << Box{t, c, f};
            return answers.isEmpty() ? Mb::kIdYes : answers.takeFirst();
        });
    }
    ~Boxes() { SetMessageBoxHook({}); }
};

// 画像 and 写真.bmp in Shift-JIS bytes: a folder and a file in it.
const std::string kShiftJisFolder = "\x89\xe6\x91\x9c";
const std::string kShiftJisPhoto = "\x8e\xca\x90\x5e.bmp";

QRgb PreviewColour(QDialog* d) {
    QLabel* pane = PreviewPane(d);
    if (!pane || pane->pixmap().isNull()) return 0;
    const QImage image = pane->pixmap().toImage();
    return image.pixel(image.width() / 2, image.height() / 2) & 0xFFFFFF;
}

// The file the preview pane last answered for (shown or not); empty while one is being made.
QByteArray Previewed(QDialog* d) {
    return PreviewPane(d) ? PreviewPane(d)->property("previewed").toByteArray() : QByteArray();
}

// Holds the preview thread before it reads the files named, until they are released. Shared
// with the hook: the thread may still be in it when the test has ended.
struct Gate {
    std::mutex mutex;
    std::condition_variable changed;
    std::set<std::string> held;
    std::vector<std::string> reached;  // the names the thread came to, in turn

    static std::shared_ptr<Gate> Install() {
        auto gate = std::make_shared<Gate>();
        PreviewLoader::SetBeforeReadHook([gate](const std::string& path) {
            const std::string name = path.substr(path.rfind('/') + 1);
            std::unique_lock lock(gate->mutex);
            gate->reached.push_back(name);
            gate->changed.notify_all();
            // Bounded, so that a failing test never hangs on it.
            gate->changed.wait_for(lock, std::chrono::seconds(20),
                                   [&] { return gate->held.count(name) == 0; });
        });
        return gate;
    }
    void Hold(const std::string& name) {
        const std::lock_guard lock(mutex);
        held.insert(name);
    }
    void Release(const std::string& name) {
        const std::lock_guard lock(mutex);
        held.erase(name);
        changed.notify_all();
    }
    size_t Reached(const std::string& name) {
        const std::lock_guard lock(mutex);
        return size_t(std::count(reached.begin(), reached.end(), name));
    }
};

// The peak resident memory of the process so far, in bytes.
qint64 PeakResident() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
    return -1;
}

// The longest time the event loop went without handling a timer due every 10 ms.
struct LongestWait {
    QTimer tick;
    QElapsedTimer since;
    qint64 longest = 0;
    LongestWait() {
        since.start();
        QObject::connect(&tick, &QTimer::timeout,
                         [this] { longest = std::max(longest, since.restart()); });
        tick.start(10);
    }
};

}  // namespace

class TestSaveDialog : public QObject {
    Q_OBJECT
    QTemporaryDir dir;

    std::string Path(const std::string& name) const {
        return QFile::encodeName(dir.path()).toStdString() + "/" + name;
    }
    std::unique_ptr<TSavePictureDialog> Dialog(const std::string& openedOn, int filterIndex = 1) {
        auto dialog = std::make_unique<TSavePictureDialog>(nullptr);
        dialog->Filter = QString::fromUtf8(kFilter);
        dialog->FilterIndex = filterIndex;
        dialog->FileName = Path(openedOn);
        return dialog;
    }

  private slots:
    void initTestCase() {
        QVERIFY(dir.isValid());
        QVERIFY(QDir(dir.path()).mkdir("sub"));
        for (const char* name : {"a.jpg", "b.BMP", "c.txt", "d.jpeg", "e.wmf"})
            QVERIFY(WriteBytes(Path(name), "x"));
        QVERIFY(WriteBytes(Path("red.bmp"), SolidBmp(6, 4, qRgb(255, 0, 0))));
        QVERIFY(WriteBytes(Path("blue.bmp"), SolidBmp(6, 4, qRgb(0, 0, 255))));
        QVERIFY(WriteBytes(Path(kShiftJisName), SolidBmp(6, 4, qRgb(0, 255, 0))));
        QVERIFY(WriteBytes(Path("写真.bmp"), SolidBmp(6, 4, qRgb(0, 0, 255))));
        // Two names shown alike.
        QVERIFY(QDir(dir.path()).mkdir("alike"));
        QVERIFY(WriteBytes(Path("alike/写真.bmp"), "x"));
        QVERIFY(WriteBytes(Path("alike/" + kShiftJisPhoto), "x"));
        QCOMPARE(::mkdir(Path(kShiftJisFolder).c_str(), 0755), 0);
        QVERIFY(WriteBytes(Path(kShiftJisFolder + "/" + kShiftJisPhoto), "x"));
    }

    void cleanupTestCase() {
        // The temporary folder's own removal goes through QString and leaves such names behind.
        ::unlink(Path(kShiftJisName).c_str());
        ::unlink(Path("alike/" + kShiftJisPhoto).c_str());
        ::unlink(Path(kShiftJisFolder + "/" + kShiftJisPhoto).c_str());
        ::rmdir(Path(kShiftJisFolder).c_str());
    }

    void filtersNarrowTheListing() {
        auto dialog = Dialog("a.jpg");
        QCOMPARE(dialog->FilterEntries().size(), 7);
        QCOMPARE(dialog->FilterEntries()[0].second.size(), 6);
        QStringList all, bitmaps;
        QString firstType, nameAfter;
        Driver driver([&](QDialog* d) {
            firstType = TypeBox(d)->currentText();
            QTRY_VERIFY_WITH_TIMEOUT(ListedNames(d).contains("e.wmf"), 5000);
            all = ListedNames(d);
            ChooseType(d, 3);
            QTRY_VERIFY_WITH_TIMEOUT(!ListedNames(d).contains("e.wmf"), 5000);
            bitmaps = ListedNames(d);
            nameAfter = NameField(d)->text();
        });
        QVERIFY(!dialog->Execute());
        QCOMPARE(firstType,
                 QString::fromUtf8("すべてのファイル (*.jpg;*.jpeg;*.bmp;*.ico;*.emf;*.wmf)"));
        // Folders first, then the files the filter lists; the Shift-JIS name decoded.
        QCOMPARE(all.mid(0, 3), (QStringList{"alike", "sub", "画像"}));
        QCOMPARE(bitmaps.mid(0, 3), (QStringList{"alike", "sub", "画像"}));
        all.sort();
        bitmaps.sort();
        QCOMPARE(all, (QStringList{"a.jpg", "alike", "b.BMP", "blue.bmp", "d.jpeg", "e.wmf",
                                   "red.bmp", "sub", "写真.bmp", "画像", "画像.bmp"}));
        QCOMPARE(bitmaps, (QStringList{"alike", "b.BMP", "blue.bmp", "red.bmp", "sub", "写真.bmp",
                                       "画像", "画像.bmp"}));
        QCOMPARE(nameAfter, QStringLiteral("a.jpg"));
    }

    // A name kept or picked from the listing comes back as its own bytes, after the overwrite
    // question; so does a name typed as a file in the folder is shown, whatever its bytes. A
    // name typed anew comes back in UTF-8 without one.
    void namesKeepTheirBytes_data() {
        QTest::addColumn<QByteArray>("openedOn");
        QTest::addColumn<QString>("picked");  // listed entry clicked, or "" for none
        QTest::addColumn<QString>("typed");   // name typed, or "" for none
        QTest::addColumn<QString>("shown");   // the name field before Enter
        QTest::addColumn<QByteArray>("chosen");
        QTest::addColumn<bool>("asked");  // the overwrite question
        const QByteArray sjis = QByteArray::fromStdString(kShiftJisName);
        const QByteArray utf8("写真.bmp");
        QTest::newRow("Shift-JIS name kept") << sjis << ""
                                             << ""
                                             << "画像.bmp" << sjis << true;
        QTest::newRow("UTF-8 name kept") << utf8 << ""
                                         << ""
                                         << "写真.bmp" << utf8 << true;
        QTest::newRow("Shift-JIS name picked") << QByteArray("red.bmp") << "画像.bmp"
                                               << ""
                                               << "画像.bmp" << sjis << true;
        QTest::newRow("UTF-8 name picked") << sjis << "写真.bmp"
                                           << ""
                                           << "写真.bmp" << utf8 << true;
        QTest::newRow("typed name") << sjis << ""
                                    << "新規.bmp"
                                    << "新規.bmp" << QByteArray("新規.bmp") << false;
        QTest::newRow("typed Shift-JIS name") << QByteArray("red.bmp") << ""
                                              << "画像.bmp"
                                              << "画像.bmp" << sjis << true;
        // A UTF-8 and a Shift-JIS 写真.bmp both show so: the UTF-8 bytes are the name.
        QTest::newRow("typed UTF-8 name shown alike")
            << sjis << ""
            << "alike/写真.bmp"
            << "alike/写真.bmp" << QByteArray("alike/写真.bmp") << true;
        QTest::newRow("typed into a Shift-JIS folder")
            << QByteArray("red.bmp") << ""
            << "画像/写真.bmp"
            << "画像/写真.bmp" << QByteArray::fromStdString(kShiftJisFolder + "/" + kShiftJisPhoto)
            << true;
        QTest::newRow("typed anew in a Shift-JIS folder")
            << QByteArray("red.bmp") << ""
            << "画像/新規.bmp"
            << "画像/新規.bmp" << QByteArray::fromStdString(kShiftJisFolder + "/新規.bmp") << false;
    }
    void namesKeepTheirBytes() {
        QFETCH(QByteArray, openedOn);
        QFETCH(QString, picked);
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        QFETCH(QByteArray, chosen);
        QFETCH(bool, asked);
        const std::string opened = openedOn.toStdString();
        auto dialog = Dialog(opened);
        Boxes boxes;
        boxes.answers = {Mb::kIdNo};
        QString field;
        bool openAfterNo = false;
        Driver driver([&](QDialog* d) {
            QTRY_VERIFY_WITH_TIMEOUT(ListedNames(d).contains("画像.bmp"), 5000);
            if (!picked.isEmpty()) QVERIFY(ClickEntry(d, picked));
            if (!typed.isEmpty()) TypeName(d, typed);
            field = NameField(d)->text();
            PressEnter(d);
            if (asked) {
                // No keeps the dialog open on the same name; Enter again and Yes saves.
                openAfterNo = d->isVisible();
                PressEnter(d);
            }
        });
        const bool saved = dialog->Execute();
        QCOMPARE(field, shown);
        QVERIFY(saved);
        QCOMPARE(QByteArray::fromStdString(dialog->FileName),
                 QByteArray::fromStdString(Path(chosen.toStdString())));
        if (asked) {
            QCOMPARE(boxes.shown.size(), 2);
            QVERIFY(openAfterNo);
            QCOMPARE(boxes.shown[0].text,
                     shown.section(QLatin1Char('/'), -1) +
                         QStringLiteral(" は既に存在します。\n置き換えますか?"));
            QCOMPARE(boxes.shown[0].caption, QStringLiteral("名前を付けて保存"));
            QCOMPARE(boxes.shown[0].flags, Mb::kIconWarning | Mb::kYesNo | Mb::kDefaultNo);
        } else {
            QCOMPARE(boxes.shown.size(), 0);
        }
    }

    // Choosing a filter leaves a typed name alone.
    void filterKeepsTheTypedName() {
        auto dialog = Dialog("a.jpg");
        QString afterFilter;
        Driver driver([&](QDialog* d) {
            TypeName(d, QString::fromLocal8Bit(Path("filt.jpg").c_str()));
            ChooseType(d, 3);
            QCOMPARE(TypeBox(d)->currentText(), QStringLiteral("ビットマップ (*.bmp)"));
            afterFilter = NameField(d)->text();
            PressEnter(d);
        });
        QVERIFY(dialog->Execute());
        QCOMPARE(afterFilter, QString::fromLocal8Bit(Path("filt.jpg").c_str()));
        QCOMPARE(dialog->FileName, Path("filt.jpg"));
        QCOMPARE(dialog->FilterIndex, 4);
    }

    // A folder typed opens it; a name in a folder that does not exist is refused in the dialog.
    void typedFolders() {
        auto dialog = Dialog("red.bmp");
        Boxes boxes;
        QStringList afterSub;
        Driver driver([&](QDialog* d) {
            TypeName(d, QStringLiteral("sub"));
            PressEnter(d);
            afterSub = ListedNames(d);
            for (const char* typed : {"../missing/x.bmp", "missing/"}) {
                TypeName(d, QString::fromLatin1(typed));
                PressEnter(d);
                QVERIFY(d->isVisible());
            }
        });
        QVERIFY(!dialog->Execute());
        QVERIFY(afterSub.isEmpty());
        QCOMPARE(boxes.shown.size(), 2);
        QVERIFY2(boxes.shown[0].text.contains(QStringLiteral("ディレクトリが見つかりません")),
                 qPrintable(boxes.shown[0].text));
        QVERIFY(boxes.shown[1].text.contains(QStringLiteral("/sub/missing")));
        QVERIFY(!QFileInfo::exists(dir.filePath("missing")));
    }

    // The file the dialog opens on is previewed, even when the filter hides it, and so is the
    // file under the cursor.
    void previewShowsTheFileUnderTheCursor() {
        for (const int filterIndex : {1, 2}) {
            auto dialog = Dialog("red.bmp", filterIndex);
            Driver driver([&](QDialog* d) {
                QTRY_COMPARE_WITH_TIMEOUT(PreviewColour(d), QRgb(0xFF0000), 5000);
                ChooseType(d, 0);
                QTRY_VERIFY_WITH_TIMEOUT(ListedNames(d).contains("blue.bmp"), 5000);
                QVERIFY(ClickEntry(d, "blue.bmp"));
                QTRY_COMPARE_WITH_TIMEOUT(PreviewColour(d), QRgb(0x0000FF), 5000);
                QVERIFY(ClickEntry(d, "画像.bmp"));
                QTRY_COMPARE_WITH_TIMEOUT(PreviewColour(d), QRgb(0x00FF00), 5000);
                // A file that is no picture shows none; so does a folder.
                QVERIFY(ClickEntry(d, "e.wmf"));
                QTRY_COMPARE_WITH_TIMEOUT(Previewed(d), QByteArray::fromStdString(Path("e.wmf")),
                                          5000);
                QCOMPARE(PreviewColour(d), QRgb(0));
                QVERIFY(ClickEntry(d, "blue.bmp"));
                QVERIFY(ClickEntry(d, "sub"));
                QTest::qWait(200);
                QCOMPARE(PreviewColour(d), QRgb(0));
            });
            QVERIFY(!dialog->Execute());
        }
    }

    // The preview is made off the window's thread: the dialog goes on while a file is being
    // previewed, a preview that comes for a file no longer under the cursor is dropped, and
    // closing the dialog does not wait for one under way.
    void previewDoesNotHoldTheDialog() {
        const std::shared_ptr<Gate> gate = Gate::Install();
        gate->Hold("blue.bmp");
        gate->Hold(kShiftJisName);
        auto dialog = Dialog("red.bmp");
        QElapsedTimer closing;
        Driver driver([&](QDialog* d) {
            QTRY_COMPARE_WITH_TIMEOUT(PreviewColour(d), QRgb(0xFF0000), 5000);
            QVERIFY(ClickEntry(d, "blue.bmp"));
            QTRY_COMPARE_WITH_TIMEOUT(gate->Reached("blue.bmp"), size_t(1), 5000);
            // Blue is being made: the pane shows nothing, the dialog goes on.
            QCOMPARE(PreviewColour(d), QRgb(0));
            QVERIFY(ClickEntry(d, "画像.bmp"));
            QCOMPARE(NameField(d)->text(), QStringLiteral("画像.bmp"));
            gate->Release("blue.bmp");
            QTRY_COMPARE_WITH_TIMEOUT(gate->Reached(kShiftJisName), size_t(1), 5000);
            // Blue's preview came while 画像.bmp was under the cursor.
            QTest::qWait(200);
            QCOMPARE(PreviewColour(d), QRgb(0));
            gate->Release(kShiftJisName);
            QTRY_COMPARE_WITH_TIMEOUT(PreviewColour(d), QRgb(0x00FF00), 5000);
            gate->Hold("blue.bmp");
            QVERIFY(ClickEntry(d, "blue.bmp"));
            QTRY_COMPARE_WITH_TIMEOUT(gate->Reached("blue.bmp"), size_t(2), 5000);
            closing.start();
        });
        QVERIFY(!dialog->Execute());
        dialog.reset();
        const qint64 closeMs = closing.elapsed();
        gate->Release("blue.bmp");
        PreviewLoader::SetBeforeReadHook({});
        // The gate holds the thread for 20 s.
        QVERIFY2(closeMs < 5000, qPrintable(QString::number(closeMs)));
    }

    // A file beyond the readers' size limit is not read for its preview: the dialog goes on,
    // memory does not rise by the file, and no preview is shown.
    void previewOfAFileBeyondTheLimit() {
        QTemporaryDir big;
        QVERIFY(big.isValid());
        const std::string folder = QFile::encodeName(big.path()).toStdString();
        QVERIFY(WriteBytes(folder + "/red.bmp", SolidBmp(6, 4, qRgb(255, 0, 0))));
        const std::string huge = folder + "/huge.bmp";
        const int fd = ::open(huge.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        QVERIFY(fd >= 0);
        // Sparse: no disk space is taken.
        QCOMPARE(::ftruncate(fd, off_t(Limits::kMaxFileSize + 1)), 0);
        ::close(fd);
        auto dialog = std::make_unique<TSavePictureDialog>(nullptr);
        dialog->Filter = QString::fromUtf8(kFilter);
        dialog->FileName = folder + "/red.bmp";
        qint64 peakBefore = 0, peakAfter = 0, longest = 0;
        Driver driver([&](QDialog* d) {
            QTRY_COMPARE_WITH_TIMEOUT(PreviewColour(d), QRgb(0xFF0000), 5000);
            peakBefore = PeakResident();
            LongestWait wait;
            QVERIFY(ClickEntry(d, "huge.bmp"));
            QTRY_COMPARE_WITH_TIMEOUT(Previewed(d), QByteArray::fromStdString(huge), 10000);
            longest = wait.longest;
            QVERIFY(PreviewPane(d)->pixmap().isNull());
            peakAfter = PeakResident();
        });
        QVERIFY(!dialog->Execute());
        QVERIFY(peakBefore > 0);
        QVERIFY2(peakAfter - peakBefore < qint64(Limits::kMaxFileSize / 4),
                 qPrintable(QStringLiteral("%1 -> %2").arg(peakBefore).arg(peakAfter)));
        QVERIFY2(longest < 1000, qPrintable(QString::number(longest)));
    }

    // Labels, buttons and the overwrite question are Qt's Japanese texts; system errors too.
    void speaksJapanese() {
        auto dialog = Dialog("red.bmp");
        QStringList texts;
        QStringList boxTexts;
        QString boxDefault;
        bool openAfterNo = false;
        Driver driver([&](QDialog* d) {
            texts << d->windowTitle();
            for (const char* name : {"lookInLabel", "fileNameLabel", "fileTypeLabel"})
                texts << (d->findChild<QLabel*>(name) ? d->findChild<QLabel*>(name)->text() : "");
            auto* box = d->findChild<QDialogButtonBox*>("buttonBox");
            QVERIFY(box);
            for (QAbstractButton* button : box->buttons()) texts << button->text();
            // The real overwrite question, answered No with its own button.
            QTimer::singleShot(0, [&] {
                auto* question = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                QVERIFY(question);
                boxTexts << question->text();
                for (QAbstractButton* button : question->buttons()) boxTexts << button->text();
                boxDefault = question->defaultButton() ? question->defaultButton()->text() : "";
                question->button(QMessageBox::No)->click();
            });
            PressEnter(d);
            openAfterNo = d->isVisible();
        });
        QVERIFY(!dialog->Execute());
        QCOMPARE(texts, (QStringList{"名前を付けて保存", "アドレス:", "ファイル名(&N):",
                                     "ファイルの種類:", "保存(&S)", "キャンセル"}));
        boxTexts.sort();
        QCOMPARE(boxTexts, (QStringList{"red.bmp は既に存在します。\n置き換えますか?", "いいえ(&N)",
                                        "はい(&Y)"}));
        QCOMPARE(boxDefault, QStringLiteral("いいえ(&N)"));
        QVERIFY(openAfterNo);

        QCOMPARE(SystemErrorText(EACCES), QStringLiteral("アクセスが拒否されました"));
        QCOMPARE(SystemErrorText(ENOENT),
                 QStringLiteral("ファイルまたはフォルダーが見つかりません"));
        QVERIFY(!SystemErrorText(EPROTO).isEmpty());
        // As the folder listing reports a folder that cannot be read.
        QString reported;
        try {
            ListFolder(Path("missing"), QStringLiteral("*"));
        } catch (const Exception& e) {
            reported = e.Message();
        }
        QVERIFY2(reported.endsWith(QStringLiteral("ファイルまたはフォルダーが見つかりません")),
                 qPrintable(reported));
    }

    void hookAnswersExecute() {
        TSavePictureDialog dialog(nullptr);
        dialog.FileName = "/tmp/source.bmp";
        TSavePictureDialog::SetExecuteHook([](TSavePictureDialog& d) {
            d.FileName = "/tmp/target.bmp";
            return true;
        });
        QVERIFY(dialog.Execute());
        QCOMPARE(QString::fromStdString(dialog.FileName), QStringLiteral("/tmp/target.bmp"));
        TSavePictureDialog::SetExecuteHook({});
    }
};

int main(int argc, char** argv) {
    // The application object loads Qt's Japanese texts, as in the program.
    TApplication application(argc, argv);
    TestSaveDialog test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_savedialog.moc"
