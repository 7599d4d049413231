// Opening what the desktop hands over: the path on the command line, a file or folder dropped on
// the window, and a cell dragged out of the grid carrying its file.
#include <sys/stat.h>
#include <unistd.h>

#include <QBuffer>
#include <QImage>
#include <QMimeData>
#include <QProcess>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>
#include <filesystem>

#include "browser/TForm1.h"
#include "platform/CommandLine.h"
#include "platform/DisplayName.h"
#include "platform/FileUri.h"
#include "platform/Volumes.h"
#include "support/Answers.h"
#include "support/TestFiles.h"
#include "support/TestPictures.h"
#include "support/TreeChange.h"
#include "version.h"

namespace {

// 写真 in Shift-JIS: its second character's trail byte is "^".
const std::string kSjis = "\x8E\xCA\x90\x5E";
// 写真 in UTF-8.
const std::string kUtf8 = "\xE5\x86\x99\xE7\x9C\x9F";

QByteArray SmallJpeg() {
    QImage image(6, 6, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 90);
    return bytes;
}

// A temporary folder that also goes when it holds names Qt cannot remove (not UTF-8).
struct TempDir : QTemporaryDir {
    ~TempDir() { std::filesystem::remove_all(QFile::encodeName(path()).toStdString()); }
};

// A folder named name holding a.bmp (3 x 3), "b" + name + ".bmp" (5 x 4) and c.bmp (7 x 2), in
// that order, so that the picture shown tells which file it is; a picture of another type and a
// text file beside them.
std::string MakeFolder(const QTemporaryDir& dir, const std::string& name) {
    const std::string folder = Folder(dir) + "/" + name;
    [&] { QCOMPARE(::mkdir(folder.c_str(), 0755), 0); }();
    // Folders listed before it, more than the tree shows at once: it must be scrolled to.
    for (int i = 0; i < 40; ++i)
        (void)::mkdir((Folder(dir) + "/0-" + std::to_string(i)).c_str(), 0755);
    Write(folder + "/a.bmp", SolidBmp(3, 3, Qt::red));
    Write(folder + "/b" + name + ".bmp", SolidBmp(5, 4, Qt::green));
    Write(folder + "/c.bmp", SolidBmp(7, 2, Qt::blue));
    Write(folder + "/d.jpg", SmallJpeg());
    Write(folder + "/notes.txt", "text");
    return folder;
}

QByteArray Bytes(const std::string& s) {
    return QByteArray::fromStdString(s);
}

}  // namespace

class TestOpenPath : public QObject {
    Q_OBJECT

    QTemporaryDir config;
    std::unique_ptr<TForm1> form;

    // The main window as the program starts it with a path; before is run before it is shown.
    void Start(const std::string& path, const std::function<void()>& before = {}) {
        form = std::make_unique<TForm1>();
        form->StartPath = path;
        if (before) before();
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        Settle();
    }
    // The tree's change reports have come (or were never due) and the pictures have arrived.
    void Settle() {
        QTRY_VERIFY(!ChangePending(*form->PathDir));
        QTRY_VERIFY(!form->Loading());
    }
    // Drags data over the window and drops it there, as the window system delivers it.
    void DragAndDrop(const QMimeData& data) {
        QDragEnterEvent enter(QPoint(50, 50), Qt::CopyAction, &data, Qt::LeftButton,
                              Qt::NoModifier);
        QApplication::sendEvent(form.get(), &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(QPointF(50, 50), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(form.get(), &drop);
    }
    QString Panel(int i) const { return form->StatusBar1->PanelText(i); }
    void CheckShowsFolder(const std::string& folder) {
        QCOMPARE(QByteArray::fromStdString(form->PathDir->CurrentPath), Bytes(folder));
        QCOMPARE(QByteArray::fromStdString(form->FileListBox1->Directory()), Bytes(folder));
        QCOMPARE(form->windowTitle(), QStringLiteral("Zorvi - ") + DisplayName(folder));
        QCOMPARE(QByteArray::fromStdString(form->DriveBox->Drive()),
                 Bytes(VolumeRootOf(folder, VolumeList())));
        QVERIFY(form->PathDir->Selected());
        QCOMPARE(Bytes(form->PathDir->fnGetPath(form->PathDir->Selected())), Bytes(folder));
        // In sight, as a folder the user clicked.
        QVERIFY2(InSight(), qPrintable(Sight()));
    }
    bool InSight() const {
        const QRect row = form->PathDir->visualItemRect(form->PathDir->Selected());
        return row.top() >= 0 && row.bottom() < form->PathDir->viewport()->height();
    }
    QString Sight() const {
        return QStringLiteral("row at %1, view %2 high")
            .arg(form->PathDir->visualItemRect(form->PathDir->Selected()).top())
            .arg(form->PathDir->viewport()->height());
    }

  private slots:
    void initTestCase() { qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path())); }
    void cleanup() {
        form.reset();
        TDrawGrid::SetDragHook({});
    }

    void commandLine_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("action");
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<int>("messages");
        using A = TCommandLine::TAction;
        const auto a = [](A action) { return static_cast<int>(action); };
        QTest::newRow("nothing") << QStringList{} << a(A::Start) << QByteArray() << 0;
        QTest::newRow("help wins over a path")
            << QStringList{"x.bmp", "--help"} << a(A::Help) << QByteArray() << 0;
        QTest::newRow("-h") << QStringList{"-h"} << a(A::Help) << QByteArray() << 0;
        QTest::newRow("version") << QStringList{"--version"} << a(A::Version) << QByteArray() << 0;
        QTest::newRow("after -- a name, not an option")
            << QStringList{"--", "--help"} << a(A::Start) << QByteArray("/work/here/--help") << 0;
        QTest::newRow("unknown option")
            << QStringList{"--frobnicate", "x"} << a(A::Refuse) << QByteArray() << 1;
        QTest::newRow("relative") << QStringList{"pics/a.bmp"} << a(A::Start)
                                  << QByteArray("/work/here/pics/a.bmp") << 0;
        QTest::newRow("absolute") << QStringList{"/p/a.bmp"} << a(A::Start)
                                  << QByteArray("/p/a.bmp") << 0;
        QTest::newRow("second path unused")
            << QStringList{"/p", "/q"} << a(A::Start) << QByteArray("/p") << 1;
        QTest::newRow("file URI, Shift-JIS name")
            << QStringList{"file:///p/%8E%CA%90%5E.bmp"} << a(A::Start)
            << QByteArray("/p/\x8E\xCA\x90\x5E.bmp") << 0;
        QTest::newRow("file URI of localhost, upper case scheme")
            << QStringList{"FILE://localhost/p/a%20b.bmp"} << a(A::Start)
            << QByteArray("/p/a b.bmp") << 0;
        QTest::newRow("URI of another host")
            << QStringList{"file://elsewhere/p/a.bmp"} << a(A::Start) << QByteArray() << 1;
        QTest::newRow("URI with an encoded NUL")
            << QStringList{"file:///p/a%00.bmp"} << a(A::Start) << QByteArray() << 1;
        QTest::newRow("file: without slash is a name")
            << QStringList{"file:x.bmp"} << a(A::Start) << QByteArray("/work/here/file:x.bmp") << 0;
        QTest::newRow("empty argument") << QStringList{""} << a(A::Start) << QByteArray() << 1;
    }
    void commandLine() {
        QFETCH(QStringList, args);
        std::vector<std::string> bytes;
        for (const QString& arg : args) bytes.push_back(arg.toLatin1().toStdString());
        // Shift-JIS arguments arrive as bytes; the table's rows give them percent-encoded.
        const TCommandLine line = ParseCommandLine(bytes, "/work/here");
        QTEST(static_cast<int>(line.action), "action");
        QTEST(QByteArray::fromStdString(line.path), "path");
        QTEST(static_cast<int>(line.messages.size()), "messages");
    }
    void commandLineTakesPathBytes() {
        // A raw Shift-JIS relative path, never decoded on the way.
        const TCommandLine line = ParseCommandLine({kSjis + "/" + kSjis + ".bmp"}, "/w");
        QCOMPARE(Bytes(line.path), Bytes("/w/" + kSjis + "/" + kSjis + ".bmp"));
        // No working folder to resolve against: said, and no path.
        const TCommandLine lost = ParseCommandLine({"a.bmp"}, "");
        QVERIFY(lost.path.empty());
        QCOMPARE(lost.messages.size(), size_t(1));
    }

    void fileUris_data() {
        QTest::addColumn<QByteArray>("uri");
        QTest::addColumn<bool>("local");
        QTest::addColumn<QByteArray>("path");
        QTest::newRow("plain") << QByteArray("file:///tmp/a.bmp") << true
                               << QByteArray("/tmp/a.bmp");
        QTest::newRow("one slash")
            << QByteArray("file:/tmp/a.bmp") << true << QByteArray("/tmp/a.bmp");
        QTest::newRow("query and fragment end it")
            << QByteArray("file:///tmp/a%23.bmp#x?y") << true << QByteArray("/tmp/a#.bmp");
        QTest::newRow("malformed escape") << QByteArray("file:///tmp/a%4") << false << QByteArray();
        QTest::newRow("not hex") << QByteArray("file:///tmp/%zz") << false << QByteArray();
        QTest::newRow("other scheme") << QByteArray("http://host/a.bmp") << false << QByteArray();
        QTest::newRow("relative") << QByteArray("file:a.bmp") << false << QByteArray();
    }
    void fileUris() {
        QFETCH(QByteArray, uri);
        std::string path;
        const bool local = LocalPathOfUri(uri, path);
        QTEST(local, "local");
        if (local) QTEST(Bytes(path), "path");
    }
    void fileUrisRoundTripBytes() {
        for (const std::string& path :
             {"/tmp/" + kSjis + "/" + kSjis + ".bmp", "/tmp/" + kUtf8 + " 100%.jpg",
              std::string("/tmp/\xFF\x01?#.bmp")}) {
            const QByteArray uri = FileUri(path);
            // Nothing outside the unreserved characters goes out as it is.
            QVERIFY2(!uri.contains(' ') && !uri.contains('?') && !uri.contains('\x8E'),
                     uri.constData());
            std::string back;
            QVERIFY(LocalPathOfUri(uri, back));
            QCOMPARE(Bytes(back), Bytes(path));
        }
        QCOMPARE(FileUri("/tmp/" + kSjis), QByteArray("file:///tmp/%8E%CA%90%5E"));
    }
    void terminalSafe() {
        QCOMPARE(Bytes(TerminalSafe("/a\x1b[2Jb\x7f")), QByteArray("/a\\x1B[2Jb\\x7F"));
        // C1 controls in their UTF-8 form; other multi-byte characters pass as they are.
        QCOMPARE(Bytes(TerminalSafe("\xC2\x9B" + kUtf8 + kSjis)),
                 Bytes("\\xC2\\x9B" + kUtf8 + kSjis));
    }

    void startOnFolder_data() {
        QTest::addColumn<QByteArray>("name");
        QTest::newRow("UTF-8") << Bytes(kUtf8);
        QTest::newRow("Shift-JIS") << Bytes(kSjis);
    }
    void startOnFolder() {
        QFETCH(QByteArray, name);
        TempDir dir;
        const std::string folder = MakeFolder(dir, name.toStdString());
        // A path with "." and a doubled separator names the same folder.
        Start(Folder(dir) + "/./" + name.toStdString() + "//");
        CheckShowsFolder(folder);
        QCOMPARE(form->ViewMode, vmPicList);
        // The keys go where a click on the folder would have put them.
        QCOMPARE(form->focusWidget(), form->PathDir);
        // Still in sight once a window manager's frame has taken some of the window's room.
        form->resize(form->width(), form->height() - 60);
        QTRY_VERIFY2(InSight(), qPrintable(Sight()));
        QCOMPARE(form->FileListBox1->Count(), 3);
        QCOMPARE(form->FileListBox1->ItemIndex(), 0);
    }

    void startOnFile_data() {
        QTest::addColumn<QByteArray>("name");
        QTest::newRow("UTF-8") << Bytes(kUtf8);
        QTest::newRow("Shift-JIS") << Bytes(kSjis);
    }
    void startOnFile() {
        QFETCH(QByteArray, name);
        TempDir dir;
        const std::string folder = MakeFolder(dir, name.toStdString());
        Start(folder + "/b" + name.toStdString() + ".bmp");
        CheckShowsFolder(folder);
        QCOMPARE(form->ViewMode, vmSelect);
        // The keys step through the folder at once.
        QCOMPARE(form->focusWidget(), form->ScrollBox1);
        // The file is still selected after the tree's delay: no late report listed it again.
        QTest::qWait(2 * ZTreeDir::ChangeDelay);
        QCOMPARE(form->FileListBox1->ItemIndex(), 1);
        QCOMPARE(Panel(0), DisplayName("b" + name.toStdString() + ".bmp"));
        QCOMPARE(Panel(1), QStringLiteral("(5, 4)"));
        QVERIFY(form->BtnNext->isEnabled() && form->BtnBack->isEnabled());
        // Back and Next step through its folder.
        QTest::mouseClick(form->BtnNext, Qt::LeftButton);
        QCOMPARE(Panel(1), QStringLiteral("(7, 2)"));
        QTest::mouseClick(form->BtnBack, Qt::LeftButton);
        QTest::mouseClick(form->BtnBack, Qt::LeftButton);
        QCOMPARE(Panel(0), QStringLiteral("a.bmp"));
        QCOMPARE(Panel(1), QStringLiteral("(3, 3)"));
    }

    // The type box keeps a type that lists the file, else takes the file's own.
    void startTypeBox_data() {
        QTest::addColumn<int>("type");
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<int>("expected");
        QTest::addColumn<QString>("size");
        QTest::newRow("bitmaps, a JPEG file") << 0 << QByteArray("d.jpg") << 3 << "(6, 6)";
        QTest::newRow("all, a JPEG file") << 4 << QByteArray("d.jpg") << 4 << "(6, 6)";
        QTest::newRow("JPEG, upper case name") << 3 << QByteArray("E.JPEG") << 3 << "(6, 6)";
        QTest::newRow("metafiles, a bitmap") << 2 << QByteArray("c.bmp") << 0 << "(7, 2)";
    }
    void startTypeBox() {
        QFETCH(int, type);
        QFETCH(QByteArray, file);
        QFETCH(int, expected);
        TempDir dir;
        const std::string folder = MakeFolder(dir, "f");
        Write(folder + "/E.JPEG", SmallJpeg());
        Start(folder + "/" + file.toStdString(), [&] {
            form->FilterIndex = type;
            form->FilterBox->setCurrentIndex(type);
        });
        QCOMPARE(form->FilterIndex, expected);
        QCOMPARE(form->FilterBox->currentIndex(), expected);
        QCOMPARE(form->FileListBox1->Mask(), FilterMasks[size_t(expected)]);
        QCOMPARE(Panel(0), QString::fromLatin1(file));
        QTEST(Panel(1), "size");
    }

    // A path that is not there or not a picture: the usual start, on the drive's root.
    void startOnWhatCannotBeOpened_data() {
        QTest::addColumn<QByteArray>("name");
        QTest::newRow("missing") << QByteArray("gone.bmp");
        QTest::newRow("not a picture") << QByteArray("notes.txt");
        QTest::newRow("hidden picture, never listed") << QByteArray(".hidden.bmp");
        QTest::newRow("a picture's name as a folder") << QByteArray("a.bmp/");
    }
    void startOnWhatCannotBeOpened() {
        QFETCH(QByteArray, name);
        TempDir dir;
        const std::string folder = MakeFolder(dir, kSjis);
        Write(folder + "/.hidden.bmp", SolidBmp(2, 2, Qt::red));
        Start(folder + "/" + name.toStdString());
        QCOMPARE(QByteArray::fromStdString(form->PathDir->CurrentPath),
                 Bytes(form->DriveBox->Drive()));
        QCOMPARE(form->ViewMode, vmPicList);
        QCOMPARE(form->FilterIndex, 0);
    }

    // The real program, as a launcher or a terminal starts it.
    void program() {
        QProcess help;
        help.start(ZORVI_PROGRAM, {"--help"});
        QVERIFY(help.waitForFinished(30000));
        QCOMPARE(help.exitCode(), 0);
        QVERIFY(help.readAllStandardOutput().contains("--version"));

        QProcess version;
        // No display needed for either.
        QProcessEnvironment noDisplay = QProcessEnvironment::systemEnvironment();
        noDisplay.remove("DISPLAY");
        noDisplay.remove("WAYLAND_DISPLAY");
        version.setProcessEnvironment(noDisplay);
        version.start(ZORVI_PROGRAM, {"--version"});
        QVERIFY(version.waitForFinished(30000));
        QCOMPARE(version.exitCode(), 0);
        QCOMPARE(version.readAllStandardOutput(), QByteArray("Zorvi " ZORVI_VERSION "\n"));

        QProcess refused;
        refused.start(ZORVI_PROGRAM, {"--frobnicate"});
        QVERIFY(refused.waitForFinished(30000));
        QCOMPARE(refused.exitCode(), 2);
        QVERIFY(refused.readAllStandardError().contains("--frobnicate"));
    }
    // A missing relative path is named on standard error, absolute against the working folder,
    // and the window starts as usual.
    void programOnMissingPath() {
        TempDir dir;
        const std::string folder = MakeFolder(dir, kSjis);
        QProcess zorvi;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_CONFIG_HOME", config.path());
        zorvi.setProcessEnvironment(env);
        // The working folder's Shift-JIS bytes cannot pass through QProcess's text: the program
        // inherits this process's working folder instead.
        const std::string here = StartingFolder();
        QCOMPARE(::chdir(folder.c_str()), 0);
        zorvi.start(ZORVI_PROGRAM, {"gone.bmp"});
        const bool started = zorvi.waitForStarted();
        QCOMPARE(::chdir(here.c_str()), 0);
        QVERIFY(started);
        QByteArray err;
        // Qt may warn first; the program's own line begins with its name.
        const QByteArray said = Bytes("\nzorvi: " + folder + "/gone.bmp: ");
        QTRY_VERIFY_WITH_TIMEOUT(("\n" + (err += zorvi.readAllStandardError())).contains(said),
                                 30000);
        // The window starts as usual.
        QTest::qWait(500);
        QCOMPARE(zorvi.state(), QProcess::Running);
        zorvi.terminate();
        QVERIFY(zorvi.waitForFinished(30000));
    }

    void drop_data() {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<bool>("file");
        QTest::newRow("UTF-8 folder") << Bytes(kUtf8) << false;
        QTest::newRow("Shift-JIS folder") << Bytes(kSjis) << false;
        QTest::newRow("UTF-8 file") << Bytes(kUtf8) << true;
        QTest::newRow("Shift-JIS file") << Bytes(kSjis) << true;
    }
    void drop() {
        QFETCH(QByteArray, name);
        QFETCH(bool, file);
        TempDir dir;
        const std::string folder = MakeFolder(dir, name.toStdString());
        Start("");
        // A drop over any control reaches the window: none takes drops itself.
        QVERIFY(form->acceptDrops());
        for (const QWidget* control : form->findChildren<QWidget*>())
            QVERIFY2(!control->acceptDrops(), control->metaObject()->className());
        form->SetViewMode(file ? vmFileList : vmSelect);
        const std::string path = file ? folder + "/b" + name.toStdString() + ".bmp" : folder;
        QMimeData data;
        // Several: a remote one first, which is passed over, then the path, then another.
        data.setUrls({QUrl("https://example.org/x.bmp"), QUrl::fromEncoded(FileUri(path)),
                      QUrl::fromEncoded(FileUri(folder + "/c.bmp"))});
        // A file manager proposes a move; the window takes a copy, so the file stays.
        QDragEnterEvent enter(QPoint(50, 50), Qt::CopyAction | Qt::MoveAction, &data,
                              Qt::LeftButton, Qt::NoModifier);
        enter.setDropAction(Qt::MoveAction);
        QApplication::sendEvent(form.get(), &enter);
        QVERIFY(enter.isAccepted());
        QCOMPARE(enter.dropAction(), Qt::CopyAction);
        QDropEvent drop(QPointF(50, 50), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton,
                        Qt::NoModifier);
        drop.setDropAction(Qt::MoveAction);
        QApplication::sendEvent(form.get(), &drop);
        QVERIFY(drop.isAccepted());
        QCOMPARE(drop.dropAction(), Qt::CopyAction);
        Settle();
        CheckShowsFolder(folder);
        QCOMPARE(form->ViewMode, file ? vmSelect : vmPicList);
        QCOMPARE(form->FileListBox1->ItemIndex(), file ? 1 : 0);
        if (file) QCOMPARE(Panel(1), QStringLiteral("(5, 4)"));
    }
    // A picture of the folder shown is shown without reading the folder again.
    void dropInFolderShown() {
        TempDir dir;
        const std::string folder = MakeFolder(dir, kSjis);
        Start(folder);
        QTRY_VERIFY(!form->ReadingBytes());
        const TPicture* first = form->PictureAt(0);
        QVERIFY(first);
        QMimeData data;
        data.setData("text/uri-list", FileUri(folder + "/c.bmp") + "\r\n");
        DragAndDrop(data);
        QCOMPARE(form->ViewMode, vmSelect);
        QCOMPARE(form->FileListBox1->ItemIndex(), 2);
        QCOMPARE(Panel(1), QStringLiteral("(7, 2)"));
        QCOMPARE(form->PictureAt(0), first);
        QVERIFY(!form->Loading());
    }
    // Only a local folder or picture is taken; anything else leaves the window as it was.
    void dropRefused() {
        TempDir dir;
        const std::string folder = MakeFolder(dir, "f");
        Start(folder);
        const std::string other = MakeFolder(dir, "g");
        for (const QByteArray& uri : {FileUri(other + "/notes.txt"), FileUri(other + "/gone.bmp"),
                                      QByteArray("https://example.org/x.bmp")}) {
            QMimeData data;
            data.setData("text/uri-list", uri + "\r\n");
            QDragEnterEvent enter(QPoint(50, 50), Qt::CopyAction, &data, Qt::LeftButton,
                                  Qt::NoModifier);
            QApplication::sendEvent(form.get(), &enter);
            QVERIFY2(!enter.isAccepted(), uri.constData());
        }
        // A picture gone between the look and the drop: said, nothing changes.
        Answers answers;
        const std::string late = other + "/late.bmp";
        Write(late, SolidBmp(2, 2, Qt::red));
        QMimeData data;
        data.setData("text/uri-list", FileUri(late));
        QDragEnterEvent enter(QPoint(50, 50), Qt::CopyAction, &data, Qt::LeftButton,
                              Qt::NoModifier);
        QApplication::sendEvent(form.get(), &enter);
        QVERIFY(enter.isAccepted());
        QCOMPARE(::unlink(late.c_str()), 0);
        QDropEvent drop(QPointF(50, 50), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(form.get(), &drop);
        QCOMPARE(answers.boxes.size(), qsizetype(1));
        QVERIFY(answers.boxes[0].text.contains(QStringLiteral("late.bmp")));
        CheckShowsFolder(folder);
    }

    void dragData() {
        TempDir dir;
        const std::string folder = MakeFolder(dir, kSjis);
        Start(folder);
        // Cell 1 holds the Shift-JIS named file.
        const int cols = form->DrawGrid1->ColCount();
        QVERIFY(cols >= 2);
        std::unique_ptr<QMimeData> data(form->DrawGrid1StartDrag(form->DrawGrid1, 1, 0));
        QVERIFY(data);
        const std::string path = folder + "/b" + kSjis + ".bmp";
        QCOMPARE(data->data("text/uri-list"), FileUri(path) + "\r\n");
        QVERIFY(data->data("text/uri-list").contains("/b%8E%CA%90%5E.bmp"));
        QCOMPARE(data->data("text/plain"), Bytes(path));
        // A cell without a file carries nothing.
        QVERIFY(!form->DrawGrid1StartDrag(form->DrawGrid1, 3 % cols, 3 / cols));
    }
    // A drag starts only past the drag distance; a click and a short move still select.
    void dragFromGrid() {
        TempDir dir;
        const std::string folder = MakeFolder(dir, kUtf8);
        Start(folder);
        int drags = 0;
        QByteArray uris;
        Qt::DropActions actions;
        TDrawGrid::SetDragHook([&](const QMimeData& data, Qt::DropActions offered) {
            ++drags;
            uris = data.data("text/uri-list");
            actions = offered;
        });
        QWidget* viewport = form->DrawGrid1->viewport();
        const QPoint cell2 = form->DrawGrid1->CellRect(2, 0).center();
        QTest::mouseClick(viewport, Qt::LeftButton, {}, cell2);
        QCOMPARE(form->FileListBox1->ItemIndex(), 2);
        QCOMPARE(drags, 0);

        const QPoint cell1 = form->DrawGrid1->CellRect(1, 0).center();
        const auto move = [&](QPoint to) {
            QMouseEvent event(QEvent::MouseMove, to, viewport->mapToGlobal(to), Qt::NoButton,
                              Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(viewport, &event);
        };
        QTest::mousePress(viewport, Qt::LeftButton, {}, cell1);
        QCOMPARE(form->FileListBox1->ItemIndex(), 1);
        move(cell1 + QPoint(QApplication::startDragDistance() - 2, 0) / 2);
        QCOMPARE(drags, 0);
        move(cell1 + QPoint(QApplication::startDragDistance() + 1, 0));
        QCOMPARE(drags, 1);
        QCOMPARE(uris, FileUri(folder + "/b" + kUtf8 + ".bmp") + "\r\n");
        QVERIFY(!(actions & Qt::MoveAction));
        QVERIFY(actions & Qt::CopyAction);
        // One press, one drag.
        move(cell1 + QPoint(40, 0));
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, cell1 + QPoint(40, 0));
        QCOMPARE(drags, 1);
        QCOMPARE(form->FileListBox1->ItemIndex(), 1);
    }
};

QTEST_MAIN(TestOpenPath)
#include "tst_openpath.moc"
