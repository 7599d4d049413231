// The drive box following volumes as they are mounted and unmounted (real tmpfs mounts in the
// test's own mount namespace), and the boxes and the folder tree staying readable at the
// layout's narrow widths.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QToolTip>
#include <QVBoxLayout>
#include <QtTest>

#include "browser/TForm1.h"
#include "platform/DisplayName.h"
#include "platform/MessageBox.h"
#include "platform/TComboBox.h"
#include "platform/TDriveComboBox.h"
#include "platform/Volumes.h"
#include "support/PrivateMounts.h"
#include "support/TestPictures.h"
#include "support/TreeChange.h"
#include "treedir/ZTreeDir.h"

namespace {

const std::string sjisName = "\x93\xfa\x96\x7b-vol";  // 日本-vol in Shift-JIS
const QString longRoot = QStringLiteral("/mnt/zorvi-pictures-from-the-long-camera-import");

std::string Bytes(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

bool Write(const std::string& path, const QByteArray& data) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return false;
    const bool written = ::write(fd, data.constData(), size_t(data.size())) == data.size();
    return ::close(fd) == 0 && written;
}

int Row(const TDriveComboBox& box, const std::string& root) {
    for (size_t i = 0; i < box.Volumes().size(); ++i)
        if (box.Volumes()[i].root == root) return static_cast<int>(i);
    return -1;
}

Volume RamVolume(const std::string& root) {
    return Volume{root, "tmpfs", "tmpfs", "", TDriveType::dtRAM};
}

// Chooses a row as the user does: open the list, move to the row, press Enter.
void Choose(QComboBox* box, int row) {
    box->showPopup();
    QTRY_VERIFY(box->view()->isVisible());
    box->view()->setCurrentIndex(box->model()->index(row, 0));
    QTest::keyClick(box->view(), Qt::Key_Return);
    QTRY_VERIFY(!box->view()->isVisible());
}

// What a plain combo box of the same place and look draws for the given item: the closed box
// must look exactly so.
QImage PlainBox(QComboBox* like, const QIcon& icon, const QString& text) {
    QComboBox plain(like->parentWidget());
    plain.setGeometry(like->geometry());
    plain.setIconSize(like->iconSize());
    plain.addItem(icon, text);
    plain.show();
    return plain.grab().toImage();
}

// The hint the box shows when the pointer rests on it.
QString ShownHint(QWidget* box) {
    const QPoint at = box->rect().center();
    QHelpEvent event(QEvent::ToolTip, at, box->mapToGlobal(at));
    QApplication::sendEvent(box, &event);
    return QToolTip::isVisible() ? QToolTip::text() : QString();
}

// Message boxes are answered and remembered instead of shown.
struct Boxes {
    QStringList texts;
    Boxes() {
        SetMessageBoxHook([this](const QString& text, const QString&, int) {
            texts << text;
            return Mb::kIdOk;
        });
    }
    ~Boxes() { SetMessageBoxHook({}); }
    Boxes(const Boxes&) = delete;
    Boxes& operator=(const Boxes&) = delete;
};

QTreeWidgetItem* Child(QTreeWidgetItem* parent, const std::string& name) {
    for (int i = 0; parent && i < parent->childCount(); ++i)
        if (ZTreeDir::NameOf(parent->child(i)) == name &&
            !ZTreeDir::IsPlaceholder(parent->child(i)))
            return parent->child(i);
    return nullptr;
}

void ClickLabel(ZTreeDir* tree, QTreeWidgetItem* node) {
    tree->scrollToItem(node);
    const QRect rect = tree->visualItemRect(node);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {},
                      QPoint(rect.left() + tree->iconSize().width() + 8, rect.center().y()));
}

void ClickButton(ZTreeDir* tree, QTreeWidgetItem* node) {
    tree->scrollToItem(node);
    const QRect rect = tree->visualItemRect(node);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {},
                      QPoint(rect.left() - tree->indentation() / 2, rect.center().y()));
}

}  // namespace

class TestDriveBox : public QObject {
    Q_OBJECT

    std::string startFolder;
    std::unique_ptr<QTemporaryDir> tmp;
    std::string base;
    std::vector<std::string> mounted;

    void Mount(const std::string& point) {
        QCOMPARE(PrivateMounts::MountTmpfs(point), QString());
        mounted.push_back(point);
    }
    void Unmount(const std::string& point, bool detach = false) {
        QCOMPARE(PrivateMounts::Unmount(point, detach), QString());
        // The mount on top goes; one it covered at the same point stays.
        mounted.erase(std::find(mounted.rbegin(), mounted.rend(), point).base() - 1);
    }
    void Move(const std::string& from, const std::string& to) {
        QCOMPARE(PrivateMounts::Move(from, to), QString());
        *std::find(mounted.rbegin(), mounted.rend(), from) = to;
    }

  private slots:
    void initTestCase() {
        char* cwd = ::getcwd(nullptr, 0);
        startFolder = cwd;
        std::free(cwd);
    }

    void init() {
        tmp = std::make_unique<QTemporaryDir>();
        QVERIFY(tmp->isValid());
        base = Bytes(tmp->path());
    }

    void cleanup() {
        QVERIFY(::chdir(startFolder.c_str()) == 0);
        while (!mounted.empty()) Unmount(mounted.back(), true);
        // QTemporaryDir cannot remove a name that is not UTF-8.
        ::rmdir((base + "/" + sjisName).c_str());
        tmp.reset();
    }

    // Volumes mounted and unmounted while the box is shown come and go in its list; the drive
    // shown stays shown and no change is raised, also while rows move above it. An open list
    // keeps its rows until it closes.
    void boxFollowsMountsAndKeepsItsDrive() {
        if (!PrivateMounts::Available()) QSKIP("mounting needs root");
        const std::string z = base + "/z-vol", a = base + "/a-vol", s = base + "/" + sjisName;
        Mount(z);
        TDriveComboBox box;
        box.resize(300, box.sizeHint().height());
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        QTRY_VERIFY(Row(box, z) >= 0);
        box.SetDrive(z);
        QSignalSpy changes(&box, &TDriveComboBox::OnChange);

        Mount(a);
        Mount(s);
        QTRY_VERIFY(Row(box, a) >= 0 && Row(box, s) >= 0);
        QCOMPARE(box.itemText(Row(box, a)), VolumeText(RamVolume(a)));
        QCOMPARE(box.itemText(Row(box, s)), DisplayName(base) + "/日本-vol");
        QVERIFY(Row(box, a) < Row(box, z));
        QCOMPARE(box.Drive(), z);
        QCOMPARE(box.currentIndex(), Row(box, z));
        QCOMPARE(box.currentText(), VolumeText(RamVolume(z)));

        box.showPopup();
        QTRY_VERIFY(box.view()->isVisible());
        const int rows = box.count();
        // The box tries to refresh after the report of the unmount; it must keep its rows.
        QSignalSpy reports(box.findChild<VolumeWatcher*>(), &VolumeWatcher::Changed);
        QSignalSpy refreshes(box.findChild<QTimer*>(QStringLiteral("refreshTimer")),
                             &QTimer::timeout);
        QVERIFY(reports.isValid() && refreshes.isValid());
        Unmount(a);
        QTRY_VERIFY(reports.count() > 0);
        refreshes.clear();
        QTRY_VERIFY(refreshes.count() > 0);
        QCOMPARE(box.count(), rows);
        box.hidePopup();
        QTRY_COMPARE(Row(box, a), -1);
        QCOMPARE(box.count(), rows - 1);
        QCOMPARE(box.Drive(), z);
        QCOMPARE(box.currentText(), VolumeText(RamVolume(z)));
        QCOMPARE(changes.count(), 0);
    }

    // The volume shown goes away: it leaves the list, the closed box still names it (greyed)
    // as the drive the tree shows, and nothing is raised; mounted again, it is listed and shown,
    // and being a new volume with files of its own, it is raised as a change.
    void shownVolumeThatGoesAway() {
        if (!PrivateMounts::Available()) QSKIP("mounting needs root");
        const std::string v = base + "/" + sjisName;
        Mount(v);
        TDriveComboBox box;
        box.resize(300, box.sizeHint().height());
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        QTRY_VERIFY(Row(box, v) >= 0);
        QSignalSpy changes(&box, &TDriveComboBox::OnChange);
        Choose(&box, Row(box, v));
        QCOMPARE(changes.count(), 1);
        QCOMPARE(box.Drive(), v);
        const QImage listed = box.grab().toImage();

        Unmount(v);
        QTRY_COMPARE(Row(box, v), -1);
        QCOMPARE(box.Drive(), v);
        QCOMPARE(box.currentIndex(), -1);
        QCOMPARE(box.ShownText(), DisplayName(base) + "/日本-vol");
        QCOMPARE(box.DrawnText(), box.ShownText());
        // Greyed: drawn, but not as a listed volume is.
        const QImage gone = box.grab().toImage();
        QVERIFY(gone != listed);
        QVERIFY(gone != PlainBox(&box, QIcon(), QString()));
        QCOMPARE(changes.count(), 1);

        Mount(v);
        QTRY_VERIFY(Row(box, v) >= 0);
        QCOMPARE(box.currentIndex(), Row(box, v));
        QCOMPARE(box.Drive(), v);
        QCOMPARE(changes.count(), 2);
    }

    // Another volume mounted where the one shown was, after it was unmounted or on top of it:
    // the box and the window follow it as a volume chosen anew. The tree is read from its root,
    // the list and the pictures are its files (the same name with other contents included), and
    // no box is shown.
    void newVolumeAtTheSamePointIsFollowed_data() {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<bool>("unmountFirst");
        QTest::newRow("UTF-8, unmounted first") << QByteArray("カメラ") << true;
        QTest::newRow("Shift-JIS, unmounted first") << QByteArray(sjisName.c_str()) << true;
        QTest::newRow("UTF-8, mounted on top") << QByteArray("カメラ") << false;
        QTest::newRow("Shift-JIS, mounted on top") << QByteArray(sjisName.c_str()) << false;
    }
    void newVolumeAtTheSamePointIsFollowed() {
        if (!PrivateMounts::Available()) QSKIP("mounting needs root");
        QFETCH(QByteArray, name);
        QFETCH(bool, unmountFirst);
        const std::string v = base + "/" + name.toStdString(), next = base + "/next";
        Mount(v);
        QVERIFY(::mkdir((v + "/old-sub").c_str(), 0755) == 0);
        QVERIFY(Write(v + "/old-only.bmp", SolidBmp(4, 4, Qt::red)));
        QVERIFY(Write(v + "/pic.bmp", SolidBmp(4, 4, Qt::red)));
        // The next volume is filled before it is put in place, so that it appears whole.
        Mount(next);
        QVERIFY(::mkdir((next + "/new-sub").c_str(), 0755) == 0);
        QVERIFY(Write(next + "/pic.bmp", SolidBmp(8, 6, Qt::blue)));

        Boxes boxes;
        auto form = std::make_unique<TForm1>();
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        TDriveComboBox* box = form->DriveBox;
        QTRY_VERIFY(Row(*box, v) >= 0);
        Choose(box, Row(*box, v));
        const std::vector<std::string> oldFiles{"old-only.bmp", "pic.bmp"};
        QTRY_COMPARE(form->FileListBox1->Items(), oldFiles);
        QVERIFY(Child(form->PathDir->Root(), "old-sub"));
        const int oldMount = box->Volumes()[size_t(Row(*box, v))].mountId;
        QSignalSpy changes(box, &TDriveComboBox::OnChange);

        if (unmountFirst) {
            // The working folder is in the volume: only a detaching unmount takes it away.
            Unmount(v, true);
            QTRY_COMPARE(Row(*box, v), -1);
            QCOMPARE(form->FileListBox1->Items(), oldFiles);
        }
        Move(next, v);
        QTRY_COMPARE(form->FileListBox1->Items(), std::vector<std::string>{"pic.bmp"});
        QCOMPARE(changes.count(), 1);
        QCOMPARE(box->Drive(), v);
        QCOMPARE(box->currentIndex(), Row(*box, v));
        QVERIFY(box->Volumes()[size_t(Row(*box, v))].mountId != oldMount);
        ZTreeDir* tree = form->PathDir;
        QCOMPARE(tree->CurrentPath, v);
        QCOMPARE(tree->Selected(), tree->Root());
        QVERIFY(Child(tree->Root(), "new-sub"));
        QVERIFY(!Child(tree->Root(), "old-sub"));
        QTRY_COMPARE(form->windowTitle(), "Zorvi - " + DisplayName(v));
        QTRY_VERIFY(form->PictureAt(0));
        QCOMPARE(form->PictureAt(0)->Width(), 8);
        QCOMPARE(form->PictureAt(0)->Height(), 6);
        QVERIFY(boxes.texts.isEmpty());
        // Mount table reports that leave the volume as it is change nothing more.
        Mount(base + "/elsewhere");
        QTRY_VERIFY(Row(*box, base + "/elsewhere") >= 0);
        QCOMPARE(changes.count(), 1);
    }

    // In the main window: the volume shown is unmounted while a folder of it is listed. The
    // tree, caption and grid keep what they show; entering one of its folders fails with an
    // error box and changes nothing; another volume can be chosen as before.
    void mainWindowKeepsAVolumeThatGoesAway() {
        if (!PrivateMounts::Available()) QSKIP("mounting needs root");
        const std::string v = base + "/camera";
        Mount(v);
        QVERIFY(::mkdir((v + "/sub").c_str(), 0755) == 0);
        QVERIFY(::mkdir((v + "/sub/deeper").c_str(), 0755) == 0);
        QVERIFY(::mkdir((v + "/sub/deeper/deepest").c_str(), 0755) == 0);
        QVERIFY(Write(v + "/sub/pic.bmp", SolidBmp(4, 4, Qt::red)));
        Boxes boxes;
        auto form = std::make_unique<TForm1>();
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        TDriveComboBox* box = form->DriveBox;
        QTRY_VERIFY(Row(*box, v) >= 0);
        Choose(box, Row(*box, v));
        QCOMPARE(form->PathDir->CurrentPath, v);
        ZTreeDir* tree = form->PathDir;
        QTreeWidgetItem* sub = Child(tree->Root(), "sub");
        QVERIFY(sub);
        ClickButton(tree, sub);  // reads "deeper" into the tree
        QTreeWidgetItem* deeper = Child(sub, "deeper");
        QVERIFY(deeper);
        ClickLabel(tree, sub);
        const QString caption = "Zorvi - " + DisplayName(v + "/sub");
        QTRY_COMPARE(form->windowTitle(), caption);
        QCOMPARE(form->FileListBox1->Items(), std::vector<std::string>{"pic.bmp"});
        QCOMPARE(form->Pictures.size(), size_t(1));
        QTRY_VERIFY(form->PictureAt(0));  // it arrives from the background load

        // The program's working folder is the volume's root: only a detaching unmount (as a
        // forced eject) takes it away now.
        Unmount(v, true);
        QTRY_COMPARE(Row(*box, v), -1);
        QCOMPARE(box->Drive(), v);
        QCOMPARE(box->ShownText(), DisplayName(v));
        QCOMPARE(form->windowTitle(), caption);
        QCOMPARE(form->FileListBox1->Items(), std::vector<std::string>{"pic.bmp"});
        QCOMPARE(form->Pictures.size(), size_t(1));
        QVERIFY(form->PictureAt(0));
        QCOMPARE(tree->Root()->text(0), DisplayName(v));
        QCOMPARE(tree->Selected(), sub);
        QVERIFY(boxes.texts.isEmpty());

        ClickLabel(tree, deeper);
        QTRY_COMPARE(boxes.texts.size(), 1);
        // Once the tree's timer is idle, any report it still had to give has been given.
        QTRY_VERIFY(!ChangePending(*tree));
        QCOMPARE(boxes.texts.size(), 1);
        QCOMPARE(form->windowTitle(), caption);
        QCOMPARE(form->FileListBox1->Items(), std::vector<std::string>{"pic.bmp"});
        QCOMPARE(form->Pictures.size(), size_t(1));

        Choose(box, Row(*box, "/"));
        QCOMPARE(box->Drive(), std::string("/"));
        QCOMPARE(form->PathDir->CurrentPath, std::string("/"));
        QTRY_COMPARE(form->windowTitle(), QString("Zorvi - /"));
    }

    // At the layout's width the closed drive box shows the start and the end of a path that
    // does not fit, with the middle left out, and its hint adds the whole text.
    void closedBoxesShortenALongText() {
        TForm1 form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        TDriveComboBox* drives = form.DriveBox;
        std::vector<Volume> volumes = drives->Volumes();
        volumes.push_back(RamVolume(Bytes(longRoot)));
        drives->BuildList(volumes, Bytes(longRoot));
        QCOMPARE(drives->ShownText(), longRoot);
        const QString drawn = drives->DrawnText();
        QVERIFY2(drawn.size() < longRoot.size(), qPrintable(drawn));
        // The start, and as much of the end as the room leaves.
        const qsizetype gap = drawn.indexOf(u'…');
        QVERIFY2(gap > 0 && longRoot.startsWith(drawn.left(gap)) &&
                     longRoot.endsWith(drawn.mid(gap + 1)) && drawn.size() - gap > 4,
                 qPrintable(drawn));
        const QImage shown = drives->grab().toImage();
        QCOMPARE(shown, PlainBox(drives, drives->itemIcon(drives->currentIndex()), drawn));
        QCOMPARE(ShownHint(drives), "ドライブ\n" + longRoot);
        // A text that fits is drawn whole, and the hint is the box's own.
        drives->SetDrive("/");
        QCOMPARE(drives->DrawnText(), QString("/"));
        QCOMPARE(drives->HintText(), QString("ドライブ"));
        QTRY_COMPARE(ShownHint(drives), QString("ドライブ"));

        // The type box is as wide as its widest type (tst_readable); made narrower, it keeps the
        // start of a type, which names its kind, and leaves out its end.
        auto* types = qobject_cast<TComboBox*>(form.FilterBox);
        QVERIFY(types);
        types->resize(types->width() * 2 / 3, types->height());
        int cut = 0;
        for (int i = 0; i < types->count(); ++i) {
            types->setCurrentIndex(i);
            const QString whole = types->itemText(i);
            const QString text = types->DrawnText();
            QCOMPARE(types->ShownText(), whole);
            if (text == whole) {
                QCOMPARE(types->HintText(), QString("イメージタイプ"));
                continue;
            }
            ++cut;
            QVERIFY2(text.endsWith(u'…') && text.size() > 4 && whole.startsWith(text.chopped(1)),
                     qPrintable(text));
            QCOMPARE(types->HintText(), "イメージタイプ\n" + whole);
            QCOMPARE(types->grab().toImage(), PlainBox(types, QIcon(), text));
        }
        QVERIFY(cut > 0);
        types->setCurrentIndex(0);
    }

    // The open list is as wide as its widest item asks, and stays on the screen.
    void openListsFitTheirWidestItem() {
        TForm1 form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        std::vector<Volume> volumes = form.DriveBox->Volumes();
        // More than the list shows at once: its scroll bar takes room too.
        for (int i = 0; i < 12; ++i)
            volumes.push_back(RamVolume(Bytes(longRoot + "/and-deeper-" + QString::number(i))));
        form.DriveBox->BuildList(volumes, "/");
        for (QComboBox* box : {static_cast<QComboBox*>(form.DriveBox), form.FilterBox}) {
            box->showPopup();
            QAbstractItemView* list = box->view();
            QTRY_VERIFY(list->isVisible());
            // Measured as the rows draw their text, not by the rows' own hints, which leave the
            // text out.
            const int needed =
                qobject_cast<TComboBox*>(box)->ListWidthNeeded() - 2 * list->frameWidth();
            QVERIFY(needed >
                    list->fontMetrics().horizontalAdvance(box->itemText(box->count() - 1)));
            QVERIFY2(list->viewport()->width() >= needed,
                     qPrintable(QString("%1: %2 < %3")
                                    .arg(box->objectName())
                                    .arg(list->viewport()->width())
                                    .arg(needed)));
            QVERIFY(box->screen()->availableGeometry().contains(list->window()->geometry()));
            box->hidePopup();
            QTRY_VERIFY(!list->isVisible());
        }
    }

    // A folder name wider than the tree gets a horizontal scroll bar instead of being cut, also
    // when it lies below the rows in sight as its level opens and is scrolled to later.
    void treeScrollsLongNamesSideways() {
        const std::string longName = "zz-" + std::string(90, 'n');
        const std::string sjisLong = "zz-\x93\xfa\x96\x7b" + std::string(60, 'x');
        QVERIFY(::mkdir((base + "/a").c_str(), 0755) == 0);
        for (int i = 0; i < 40; ++i)
            QVERIFY(::mkdir((base + "/a/f" + std::to_string(100 + i)).c_str(), 0755) == 0);
        QVERIFY(::mkdir((base + "/a/" + longName).c_str(), 0755) == 0);
        QVERIFY(::mkdir((base + "/a/" + sjisLong).c_str(), 0755) == 0);
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* tree = new ZTreeDir(&window);
        layout->addWidget(tree);
        window.resize(160, 300);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        tree->SetPath(base, true);
        QTreeWidgetItem* folder = tree->Selected();
        QVERIFY(folder);
        ClickButton(tree, folder);
        QTreeWidgetItem* a = Child(folder, "a");
        QVERIFY(a);
        ClickButton(tree, a);
        QTRY_VERIFY(a->isExpanded());
        for (const std::string& name : {longName, sjisLong}) {
            QTreeWidgetItem* wide = Child(a, name);
            QVERIFY(wide);
            tree->scrollToItem(wide);
            QTest::qWait(50);
            // The column holds the whole label, and the scroll bar reaches its end.
            const QRect rect = tree->visualItemRect(wide);
            const int needed = rect.left() + tree->horizontalScrollBar()->value() +
                               tree->sizeHintForIndex(tree->indexFromItem(wide)).width();
            QTRY_VERIFY2(tree->columnWidth(0) >= needed,
                         qPrintable(QString("%1 < %2").arg(tree->columnWidth(0)).arg(needed)));
            QVERIFY(tree->horizontalScrollBar()->isVisible());
            QCOMPARE(tree->horizontalScrollBar()->maximum(),
                     tree->columnWidth(0) - tree->viewport()->width());
        }
        QVERIFY(::rmdir((base + "/a/" + sjisLong).c_str()) == 0);
        QVERIFY(::chdir(startFolder.c_str()) == 0);
    }
};

int main(int argc, char** argv) {
    // Before QApplication starts any thread.
    PrivateMounts::Enter();
    QApplication app(argc, argv);
    TestDriveBox test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_drivebox.moc"
