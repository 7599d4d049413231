// The folder tree driven as a user drives it: SetPath, clicks on its zones, arrow keys.
#include <sys/stat.h>
#include <unistd.h>

#include <QLineEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QtTest>

#include "platform/Screen.h"
#include "platform/Volumes.h"
#include "support/AsNobody.h"
#include "treedir/FolderImages.h"
#include "treedir/ZTreeDir.h"

namespace {

// Neither 0x93 nor 0xfa can begin a UTF-8 character, so this name does not survive a trip through
// a UTF-8 QString. Tests therefore hold paths as byte strings and hand this name to the plain
// system calls.
const std::string sjisName = "\x93\xfa\x96\x7b";  // 日本 in Shift-JIS

std::string Bytes(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

// Makes one level only, so the parent must be there already; a name that exists counts as a
// failure. The bytes go to mkdir as they are, which is what lets sjisName through.
bool MakeFolder(const std::string& path) {
    return ::mkdir(path.c_str(), 0755) == 0;
}

// Opening for writing creates the file, or empties one that exists, and the QFile closes it on
// return. The name passes through a QString, so use this only for names that decode and encode
// back to the same bytes.
bool MakeFile(const std::string& path) {
    QFile file(QFile::decodeName(path.c_str()));
    return file.open(QIODevice::WriteOnly);
}

// Works whether the name is a folder, a file or absent: once a folder is gone, or if nothing was
// there, the last remove simply fails and its result is ignored. Tests can thus call it first to
// clear what a failed run left behind.
void RemoveAll(const std::string& path) {
    const QString name = QFile::decodeName(path.c_str());
    if (QFileInfo(name).isDir()) QDir(name).removeRecursively();
    QFile::remove(name);
}

// Empty when getcwd fails, which includes a path that does not fit the buffer with its terminating
// zero.
std::string CurrentFolder() {
    char buffer[4096];
    return ::getcwd(buffer, sizeof buffer) ? std::string(buffer) : std::string();
}

}  // namespace

// The folders on disk are made once and shared by all the tests, while the window and tree are new
// for each test and each data row. A test that adds folders under base has to remove them again,
// since others expect exactly seven children there.
class TestTreeDir : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void SetPathBuildsTheVolumeAndReadsOnlyTheAncestors();
    void OpeningReadsTheFolderOnceSortedWithPlaceholders();
    void SetPathFindsFolders_data();
    void SetPathFindsFolders();
    void SetPathLeavesEverythingOnAMissingOrMalformedPath_data();
    void SetPathLeavesEverythingOnAMissingOrMalformedPath();
    void SetPathOnTheShownRootChangesNothing();
    void SetPathOnAnotherVolumeRebuilds();
    void ShiftJisFolderIsShownDecodedAndKeepsItsBytes();
    void PressOnImageOrLabelSelects();
    void PressOnTheButtonOfTheSelectionsAncestorMovesTheSelection();
    void PressOnAnotherButtonOnlyOpensOrCloses();
    void PressesOutsideTheButtonImageAndLabelDoNothing();
    void DoubleClicks();
    void ArrowKeys();
    void OtherKeysDoNothing();
    void QuickSelectionChangesReportOnce();
    void ClosingClosesEverythingBelow();
    void FolderThatCannotBeListedLosesItsButton_data();
    void FolderThatCannotBeListedLosesItsButton();
    void ReadingShowsTheWaitCursor();
    void RootThatCannotBeListed();
    void VolumeThatCannotBeEnteredChangesNothing();
    void FolderNamedLikeThePlaceholder();
    void PathOperations();
    void FolderPictures();

  private:
    QTreeWidgetItem* Node(const std::string& path) const;
    QTreeWidgetItem* Child(QTreeWidgetItem* parent, const std::string& name) const;
    QStringList Labels(QTreeWidgetItem* node) const;
    QPoint ButtonPoint(QTreeWidgetItem* node) const;
    QPoint LabelPoint(QTreeWidgetItem* node) const;
    QPoint ImagePoint(QTreeWidgetItem* node) const;
    void Click(const QPoint& pos) const;
    void Key(Qt::Key key) const;
    int Reports();  // OnChange reports since the last call, after the wait has ended
    void FocusElsewhere();

    // Removes the folders when the test object goes, except for the Shift-JIS ones, which
    // cleanupTestCase has to take away first.
    QTemporaryDir tmp;
    std::string base;  // the test's folder, as bytes
    // Root of the volume that holds base. Node() cuts this prefix off a path before it walks the
    // tree.
    std::string volumeRoot;
    // Taken before a tree exists, because SetPath moves the whole process to the volume's root;
    // cleanup() returns here.
    std::string startFolder;
    // Parent of both other and tree, so deleting it deletes them too.
    QWidget* window = nullptr;
    // A second widget that can hold the focus, so that a test can tell whether a press on the tree
    // took the focus or left it alone.
    QLineEdit* other = nullptr;
    ZTreeDir* tree = nullptr;
    QSignalSpy* spy = nullptr;
    std::vector<std::string> reportedPaths;  // CurrentPath as each OnChange found it
};

// base/ .hidden/h1  Alpha/Inner/Deep  alpha/  beta/(a file)  Gamma/g1  link -> Gamma
//       日本(Shift-JIS)/sub  file.txt  broken -> nowhere
void TestTreeDir::initTestCase() {
    startFolder = CurrentFolder();
    QVERIFY(tmp.isValid());
    base = Bytes(tmp.path());
    // Parents stand before their children in the list, because MakeFolder makes a single level.
    for (const char* folder : {"/.hidden", "/.hidden/h1", "/Alpha", "/Alpha/Inner",
                               "/Alpha/Inner/Deep", "/alpha", "/beta", "/Gamma", "/Gamma/g1"})
        QVERIFY(MakeFolder(base + folder));
    QVERIFY(MakeFolder(base + "/" + sjisName));
    QVERIFY(MakeFolder(base + "/" + sjisName + "/sub"));
    // Gives beta some content that is not a folder: it must still count as having no subfolders.
    QVERIFY(MakeFile(base + "/beta/picture.bmp"));
    QVERIFY(MakeFile(base + "/file.txt"));
    // The target is relative, so it resolves next to the link, inside base.
    QCOMPARE(::symlink("Gamma", (base + "/link").c_str()), 0);
    QCOMPARE(::symlink("nowhere", (base + "/broken").c_str()), 0);
    volumeRoot = VolumeRootOf(base, VolumeList());
}

// The inner folder goes first, as rmdir takes only an empty one.
void TestTreeDir::cleanupTestCase() {
    // QTemporaryDir cannot remove a name that is not UTF-8.
    QVERIFY(::rmdir((base + "/" + sjisName + "/sub").c_str()) == 0);
    QVERIFY(::rmdir((base + "/" + sjisName).c_str()) == 0);
}

void TestTreeDir::init() {
    window = new QWidget;
    auto* layout = new QVBoxLayout(window);
    other = new QLineEdit(window);
    tree = new ZTreeDir(window);
    layout->addWidget(other);
    layout->addWidget(tree);
    window->resize(500, 1000);
    window->show();
    // Clicks are aimed with row rectangles and focus is compared, so the window has to be laid out
    // and on screen before a test begins.
    QVERIFY(QTest::qWaitForWindowExposed(window));
    spy = new QSignalSpy(tree, &ZTreeDir::OnChange);
    reportedPaths.clear();
    // A comparison that fails in here leaves only the lambda; the test function runs on but is
    // recorded as failed. The connection ends with the tree, so one test's reports do not reach
    // the next one's.
    connect(tree, &ZTreeDir::OnChange, this, [this](QTreeWidgetItem* node) {
        // By the time the change is reported, CurrentPath names the selected folder.
        QCOMPARE(node, tree->Selected());
        reportedPaths.push_back(tree->fnGetPath(node));
        // With the selection cleared the node is null and its path is empty, while CurrentPath
        // keeps the last folder, so the two are compared only for a real node.
        if (node) QCOMPARE(tree->CurrentPath, reportedPaths.back());
    });
}

// Runs after each test and each data row, also after a failed one, so the next starts without this
// tree and from the original working folder.
void TestTreeDir::cleanup() {
    delete spy;
    delete window;
    QVERIFY(::chdir(startFolder.c_str()) == 0);
}

// Compares the stored bytes, not the label, and case counts: Alpha and alpha are different
// children. Placeholders are skipped, so a real folder called __dummy__ is found and an unread
// node yields nothing. A null parent gives null, which lets lookups be chained.
QTreeWidgetItem* TestTreeDir::Child(QTreeWidgetItem* parent, const std::string& name) const {
    for (int i = 0; parent && i < parent->childCount(); ++i)
        if (ZTreeDir::NameOf(parent->child(i)) == name &&
            !ZTreeDir::IsPlaceholder(parent->child(i)))
            return parent->child(i);
    return nullptr;
}

// The node of a path below the volume root, or none when it is not in the tree (yet).
QTreeWidgetItem* TestTreeDir::Node(const std::string& path) const {
    QTreeWidgetItem* node = tree->Root();
    // The path must begin with volumeRoot; the root itself leaves nothing and yields the root
    // node. With root "/" and path "/tmp/x" the rest is "tmp/x": the first turn looks up "tmp" and
    // leaves "/x", the second drops the slash and looks up "x". Dropping the slash inside the loop
    // also serves a root such as "/home", whose rest begins with one.
    std::string rest = path.substr(volumeRoot.size());
    while (node && !rest.empty()) {
        if (rest[0] == '/') rest.erase(0, 1);
        const size_t end = rest.find('/');
        node = Child(node, rest.substr(0, end));
        rest = end == std::string::npos ? std::string() : rest.substr(end);
    }
    return node;
}

// Gives the shown texts, placeholders included. A comparison with {"g1"} therefore also proves
// that the folder was read, since an unread one would give "__dummy__".
QStringList TestTreeDir::Labels(QTreeWidgetItem* node) const {
    QStringList labels;
    for (int i = 0; i < node->childCount(); ++i) labels << node->child(i)->text(0);
    return labels;
}

// A row's rectangle starts right of its button, which sits in a slot one indentation wide. Half of
// that back is the slot's middle: 10 pixels left of the row at an indentation of 20. The point is
// in viewport coordinates and holds only until the tree scrolls or rows above it change, so take
// it just before the click.
QPoint TestTreeDir::ButtonPoint(QTreeWidgetItem* node) const {
    tree->scrollToItem(node);
    const QRect rect = tree->visualItemRect(node);
    return QPoint(rect.left() - tree->indentation() / 2, rect.center().y());
}

// Ten pixels into the row falls on the 16-pixel folder picture, short of the label.
QPoint TestTreeDir::ImagePoint(QTreeWidgetItem* node) const {
    tree->scrollToItem(node);
    const QRect rect = tree->visualItemRect(node);
    return QPoint(rect.left() + 10, rect.center().y());
}

// Skips the picture and 8 pixels for the gaps around it, then goes half the text's width further.
// With a 16-pixel picture and a 40-pixel text that is 16 + 8 + 20 = 44 pixels into the row, about
// the label's middle.
QPoint TestTreeDir::LabelPoint(QTreeWidgetItem* node) const {
    tree->scrollToItem(node);
    const QRect rect = tree->visualItemRect(node);
    const int textWidth = tree->fontMetrics().horizontalAdvance(node->text(0));
    return QPoint(rect.left() + tree->iconSize().width() + 8 + textWidth / 2, rect.center().y());
}

// The viewport is the widget that receives a scroll area's mouse events, and the point helpers
// give their positions in its coordinates.
void TestTreeDir::Click(const QPoint& pos) const {
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, pos);
}

// Sent straight to the tree, so the key tests do not depend on which widget has the focus.
void TestTreeDir::Key(Qt::Key key) const {
    QTest::keyClick(tree, key);
}

int TestTreeDir::Reports() {
    // A pending report is waited for, however late its timer fires; with none pending, none
    // can come.
    const auto* timer = tree->findChild<QTimer*>(QStringLiteral("changeTimer"));
    // Without the timer a count of 0 could not be told from a report still to come, so the run
    // stops here. After this the loop waits as long as the timer is active, looking again after
    // each signal because a new selection change may have started it anew.
    if (!timer) qFatal("the tree has no change timer");
    while (timer->isActive()) spy->wait(10000);
    // Counting also empties the spy, so each call covers only what came since the one before.
    // Tests call it after their setup to start again from zero.
    const int count = int(spy->count());
    spy->clear();
    reportedPaths.clear();
    return count;
}

// Asks the window for its own focus widget, which does not require the window to be the active one
// on the desktop.
void TestTreeDir::FocusElsewhere() {
    other->setFocus();
    QCOMPARE(window->focusWidget(), other);
}

void TestTreeDir::SetPathBuildsTheVolumeAndReadsOnlyTheAncestors() {
    // A new tree holds no volume; the first SetPath builds it.
    QVERIFY(!tree->Initialized);
    QCOMPARE(tree->indentation(), 20);
    tree->SetPath(base, true);
    QVERIFY(tree->Initialized);
    QCOMPARE(tree->topLevelItemCount(), 1);
    QCOMPARE(tree->Root()->text(0), QString::fromStdString(volumeRoot));
    QCOMPARE(tree->DriveRoot, volumeRoot);
    QCOMPARE(CurrentFolder(), volumeRoot);  // the process's current drive
    QCOMPARE(tree->CurrentPath, base);
    QTreeWidgetItem* folder = Node(base);
    QVERIFY(folder);
    QCOMPARE(tree->Selected(), folder);
    QCOMPARE(tree->fnGetPath(folder), base);
    QVERIFY(tree->Root()->isExpanded());
    // The folder found is not read: it keeps its placeholder and stays closed.
    QCOMPARE(folder->childCount(), 1);
    QVERIFY(ZTreeDir::IsPlaceholder(folder->child(0)));
    QCOMPARE(folder->child(0)->text(0), QString("__dummy__"));
    QVERIFY(!folder->isExpanded());
    // Its ancestors are read and open; every other first-level folder stays unread.
    int unread = 0;
    for (int i = 0; i < tree->Root()->childCount(); ++i) {
        QTreeWidgetItem* child = tree->Root()->child(i);
        if (ZTreeDir::IsDescendant(folder, child)) {
            QVERIFY(child->isExpanded());
            continue;
        }
        // A folder that is not on the way to base has either no children or the placeholder alone;
        // a real child here would mean that it was read without need.
        QVERIFY(child->childCount() <= 1);
        QVERIFY(child->childCount() == 0 || ZTreeDir::IsPlaceholder(child->child(0)));
        unread += child->childCount();
    }
    // At least one placeholder was seen, so the checks in the loop did not pass merely because
    // every folder was empty.
    QVERIFY(unread > 0);
    // Building the volume, opening the ancestors and selecting the folder add up to a single
    // report.
    QCOMPARE(Reports(), 1);
}

void TestTreeDir::OpeningReadsTheFolderOnceSortedWithPlaceholders() {
    tree->SetPath(base, true);
    QTreeWidgetItem* folder = Node(base);
    Click(ButtonPoint(folder));
    QVERIFY(folder->isExpanded());
    // Sorted by collation with case ignored; hidden folders and links to folders are listed,
    // files and broken links are not.
    const QStringList labels = Labels(folder);
    // Of the nine names made in base, file.txt and the broken link are left out.
    QCOMPARE(labels.size(), 7);
    QCOMPARE(labels[0], QString(".hidden"));
    // The two names are equal once case is ignored, so either may come first; they are compared as
    // a set.
    QCOMPARE(QSet<QString>({labels[1], labels[2]}), QSet<QString>({"Alpha", "alpha"}));
    QCOMPARE(labels.mid(3), QStringList({"beta", "Gamma", "link", "日本"}));
    // Only folders with subfolders carry a placeholder.
    for (const char* name : {".hidden", "Alpha", "Gamma", "link"}) {
        // link has a placeholder because Gamma, to which it leads, has the subfolder g1.
        QTreeWidgetItem* child = Child(folder, name);
        QCOMPARE(child->childCount(), 1);
        QVERIFY(ZTreeDir::IsPlaceholder(child->child(0)));
    }
    QCOMPARE(Child(folder, "alpha")->childCount(), 0);
    QCOMPARE(Child(folder, "beta")->childCount(), 0);

    // Read once: a folder made afterwards shows only after a rebuild.
    QVERIFY(MakeFolder(base + "/later"));
    Click(ButtonPoint(folder));
    QVERIFY(!folder->isExpanded());
    Click(ButtonPoint(folder));
    QVERIFY(folder->isExpanded());
    QVERIFY(!Child(folder, "later"));
    tree->subAddDirectory(folder, base, nullptr);  // a read node is not read again
    QCOMPARE(folder->childCount(), 7);
    // The next tests count base's children again and expect seven.
    QVERIFY(::rmdir((base + "/later").c_str()) == 0);
}

// Both columns are tails appended to base: the path asked for, and the path that CurrentPath must
// then hold.
void TestTreeDir::SetPathFindsFolders_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("found");
    QTest::newRow("deep, exact") << "/Alpha/Inner/Deep"
                                 << "/Alpha/Inner/Deep";
    // The match ignores case, but CurrentPath takes the names from the nodes: /gAmMa/G1 becomes
    // /Gamma/g1.
    QTest::newRow("case differs: written as the labels") << "/gAmMa/G1"
                                                         << "/Gamma/g1";
    // Alpha would match as well when case is ignored; the exact name has to win.
    QTest::newRow("exact name before a case-equal one") << "/alpha"
                                                        << "/alpha";
    QTest::newRow("trailing separator") << "/Gamma/"
                                        << "/Gamma";
    QTest::newRow("hidden folder") << "/.hidden/h1"
                                   << "/.hidden/h1";
    QTest::newRow("through a link") << "/link/g1"
                                    << "/link/g1";
}

void TestTreeDir::SetPathFindsFolders() {
    QFETCH(QString, path);
    QFETCH(QString, found);
    tree->SetPath(base + path.toStdString(), true);
    const std::string expected = base + found.toStdString();
    QCOMPARE(tree->CurrentPath, expected);
    QVERIFY(tree->Selected());
    QCOMPARE(tree->fnGetPath(tree->Selected()), expected);
    // Selecting opens the ancestors and scrolls the folder into view.
    for (QTreeWidgetItem* p = tree->Selected()->parent(); p; p = p->parent())
        QVERIFY(p->isExpanded());
    // The row need only touch the visible area, not lie wholly inside it.
    QVERIFY(tree->viewport()->rect().intersects(tree->visualItemRect(tree->Selected())));
    QCOMPARE(Reports(), 1);
}

void TestTreeDir::SetPathLeavesEverythingOnAMissingOrMalformedPath_data() {
    QTest::addColumn<QString>("tail");
    QTest::newRow("missing folder") << "/nope/x";
    // Gamma exists, and the walk must not stop there and select it as the nearest match.
    QTest::newRow("missing last folder") << "/Gamma/nope";
    QTest::newRow("doubled separator") << "//Gamma";
    QTest::newRow("a file") << "/file.txt";
    // beta has a file but no child nodes, so the search ends at it.
    QTest::newRow("through a folder without subfolders") << "/beta/x";
}

void TestTreeDir::SetPathLeavesEverythingOnAMissingOrMalformedPath() {
    QFETCH(QString, tail);
    // Starting from a selected folder makes a change visible: a wrong step would move the
    // selection or CurrentPath away from Alpha, or send a report.
    tree->SetPath(base + "/Alpha", true);
    QCOMPARE(Reports(), 1);
    QTreeWidgetItem* selected = tree->Selected();
    tree->SetPath(base + tail.toStdString(), true);
    QCOMPARE(tree->CurrentPath, base + "/Alpha");
    QCOMPARE(tree->Selected(), selected);
    QCOMPARE(Reports(), 0);
    // A relative path names no volume.
    tree->SetPath("Alpha", true);
    QCOMPARE(tree->CurrentPath, base + "/Alpha");
    QCOMPARE(Reports(), 0);
    // An empty path breaks the precondition before anything changes.
    QVERIFY_THROWS_EXCEPTION(std::out_of_range, tree->SetPath("", true));
    QCOMPARE(tree->CurrentPath, base + "/Alpha");
}

void TestTreeDir::SetPathOnTheShownRootChangesNothing() {
    tree->SetPath(volumeRoot, true);
    QCOMPARE(tree->CurrentPath, volumeRoot);
    QCOMPARE(tree->Selected(), tree->Root());
    QCOMPARE(Reports(), 1);
    // The item's address serves as proof: a rebuild would put a new root item in the tree.
    QTreeWidgetItem* root = tree->Root();
    tree->SetPath(volumeRoot, true);
    QCOMPARE(tree->Root(), root);  // not rebuilt
    QCOMPARE(tree->CurrentPath, volumeRoot);
    QCOMPARE(Reports(), 0);

    // Back to the root from a folder: the root is selected again, the read folders stay.
    tree->SetPath(base, true);
    QCOMPARE(Reports(), 1);
    tree->SetPath(volumeRoot, true);
    QCOMPARE(tree->Root(), root);
    QCOMPARE(tree->Selected(), root);
    QCOMPARE(tree->CurrentPath, volumeRoot);
    QVERIFY(Node(base));
    QCOMPARE(Reports(), 1);
}

void TestTreeDir::SetPathOnAnotherVolumeRebuilds() {
    tree->SetPath(base, true);
    QCOMPARE(Reports(), 1);
    std::string otherRoot;
    // Needs a volume that this user can both list and enter; of several, the last one is taken.
    for (const Volume& volume : VolumeList())
        if (volume.root != volumeRoot && ::access(volume.root.c_str(), R_OK | X_OK) == 0)
            otherRoot = volume.root;
    if (otherRoot.empty()) QSKIP("This machine has a single volume");
    tree->SetPath(otherRoot, true);
    QCOMPARE(tree->DriveRoot, otherRoot);
    QCOMPARE(tree->Root()->text(0), QString::fromStdString(otherRoot));
    QCOMPARE(tree->CurrentPath, otherRoot);
    QCOMPARE(tree->Selected(), tree->Root());
    QCOMPARE(CurrentFolder(), otherRoot);
    QCOMPARE(Reports(), 1);
}

void TestTreeDir::ShiftJisFolderIsShownDecodedAndKeepsItsBytes() {
    tree->SetPath(base + "/" + sjisName + "/sub", true);
    const std::string expected = base + "/" + sjisName + "/sub";
    QCOMPARE(tree->CurrentPath, expected);
    QTreeWidgetItem* folder = tree->Selected()->parent();
    QCOMPARE(folder->text(0), QString("日本"));
    // The label is decoded for display, while the node keeps the four bytes from the disk, from
    // which paths are built.
    QCOMPARE(ZTreeDir::NameOf(folder), sjisName);
    // A path typed in UTF-8 finds the folder by its shown name; the path keeps the bytes.
    tree->SetPath(base + "/\xe6\x97\xa5\xe6\x9c\xac", true);
    QCOMPARE(tree->CurrentPath, base + "/" + sjisName);
    // And clicking it gives its bytes.
    tree->SetPath(base, true);
    // The node pointer is still good, because SetPath within the same volume does not rebuild the
    // tree.
    Click(LabelPoint(folder));
    QCOMPARE(tree->CurrentPath, base + "/" + sjisName);
}

void TestTreeDir::PressOnImageOrLabelSelects() {
    tree->SetPath(base, true);
    QCOMPARE(Reports(), 1);
    QTreeWidgetItem* folder = Node(base);
    Click(ButtonPoint(folder));
    QCOMPARE(Reports(), 0);  // the selection stays on the opened folder
    // With the focus moved away, finding it on the tree further down shows that the press itself
    // brought it there.
    FocusElsewhere();

    QTreeWidgetItem* gamma = Child(folder, "Gamma");
    Click(LabelPoint(gamma));
    QCOMPARE(tree->CurrentPath, base + "/Gamma");
    QCOMPARE(tree->Selected(), gamma);
    QCOMPARE(window->focusWidget(), tree);
    QVERIFY(!gamma->isExpanded());  // a single press does not open
    QCOMPARE(Reports(), 1);

    QTreeWidgetItem* beta = Child(folder, "beta");
    Click(ImagePoint(beta));
    QCOMPARE(tree->CurrentPath, base + "/beta");
    QCOMPARE(tree->Selected(), beta);
    QCOMPARE(Reports(), 1);

    // The selected node again: CurrentPath and focus, but no change to report.
    tree->CurrentPath = "/elsewhere";
    FocusElsewhere();
    Click(LabelPoint(beta));
    QCOMPARE(tree->CurrentPath, base + "/beta");
    QCOMPARE(window->focusWidget(), tree);
    QCOMPARE(Reports(), 0);
}

void TestTreeDir::PressOnTheButtonOfTheSelectionsAncestorMovesTheSelection() {
    // The selection lies two levels below Alpha, so closing Alpha would hide it; it has to move up
    // to Alpha instead.
    tree->SetPath(base + "/Alpha/Inner/Deep", true);
    QCOMPARE(Reports(), 1);
    FocusElsewhere();
    QTreeWidgetItem* alpha = Node(base + "/Alpha");
    Click(ButtonPoint(alpha));
    QVERIFY(!alpha->isExpanded());
    // A closed folder's children stay in the tree, so Node() still finds them and their state can
    // be checked.
    QVERIFY(!Node(base + "/Alpha/Inner")->isExpanded());  // everything below closes
    QCOMPARE(tree->Selected(), alpha);
    QCOMPARE(tree->CurrentPath, base + "/Alpha");
    QCOMPARE(window->focusWidget(), tree);
    QCOMPARE(spy->count(), 0);  // reported only once the wait has ended
    QCOMPARE(Reports(), 1);
    QCOMPARE(spy->count(), 0);

    // Whenever a button press finds CurrentPath away from the selection, it brings it back and
    // reports the selection anew, though the selection stays where it was.
    tree->CurrentPath = "/elsewhere";
    FocusElsewhere();
    // Gamma neither contains nor holds the selection, so it is the differing CurrentPath alone
    // that brings the focus and the report. PressOnAnotherButtonOnlyOpensOrCloses has the same
    // press with CurrentPath in step, and neither follows.
    Click(ButtonPoint(Node(base + "/Gamma")));
    QCOMPARE(tree->CurrentPath, base + "/Alpha");
    QCOMPARE(tree->Selected(), alpha);
    QCOMPARE(window->focusWidget(), tree);
    QCOMPARE(Reports(), 1);
}

void TestTreeDir::PressOnAnotherButtonOnlyOpensOrCloses() {
    tree->SetPath(base + "/beta", true);
    QCOMPARE(Reports(), 1);
    FocusElsewhere();
    QTreeWidgetItem* gamma = Node(base + "/Gamma");
    Click(ButtonPoint(gamma));
    QVERIFY(gamma->isExpanded());
    QCOMPARE(Labels(gamma), QStringList({"g1"}));
    Click(ButtonPoint(gamma));
    QVERIFY(!gamma->isExpanded());
    QCOMPARE(tree->CurrentPath, base + "/beta");
    QCOMPARE(tree->fnGetPath(tree->Selected()), base + "/beta");
    QCOMPARE(window->focusWidget(), other);
    QCOMPARE(Reports(), 0);
}

void TestTreeDir::PressesOutsideTheButtonImageAndLabelDoNothing() {
    tree->SetPath(base + "/Gamma/g1", true);
    QCOMPARE(Reports(), 1);
    FocusElsewhere();
    QTreeWidgetItem* g1 = Node(base + "/Gamma/g1");
    QTreeWidgetItem* beta = Node(base + "/beta");
    // itemBelow goes from one shown row to the next and does not enter closed folders, so the loop
    // ends at the lowest visible row.
    QTreeWidgetItem* last = tree->Root();
    while (tree->itemBelow(last)) last = tree->itemBelow(last);
    // Each point is taken with its row scrolled into view.
    const std::function<QPoint()> points[] = {
        [&] {  // the indent
            tree->scrollToItem(g1);
            const QRect rect = tree->visualItemRect(g1);
            // Five pixels beyond g1's own button slot, in the column one level further out: 25
            // pixels left of the row at an indentation of 20.
            return QPoint(rect.left() - tree->indentation() - 5, rect.center().y());
        },
        [&] {  // a button slot without a button
            tree->scrollToItem(g1);
            const QRect rect = tree->visualItemRect(g1);
            // Within g1's own slot, but g1 has no subfolders and so shows no button.
            return QPoint(rect.left() - 5, rect.center().y());
        },
        [&] {  // right of the label
            tree->scrollToItem(beta);
            const QRect rect = tree->visualItemRect(beta);
            // The row's rectangle runs on past the text to the end of the column, so its right end
            // lies in the empty part.
            return QPoint(rect.right() - 5, rect.center().y());
        },
        [&] {  // below the last node
            tree->scrollToItem(last);
            return QPoint(30, tree->visualItemRect(last).bottom() + 10);
        },
    };
    for (const auto& point : points) {
        const QPoint pos = point();
        // A point outside the viewport would hit nothing, and the checks after it would then prove
        // nothing.
        QVERIFY(tree->viewport()->rect().contains(pos));
        Click(pos);
        QCOMPARE(tree->CurrentPath, base + "/Gamma/g1");
        QCOMPARE(tree->Selected(), g1);
        QCOMPARE(window->focusWidget(), other);
    }
    // A right button press moves nothing either.
    QTest::mouseClick(tree->viewport(), Qt::RightButton, {}, LabelPoint(beta));
    QCOMPARE(tree->Selected(), g1);
    QCOMPARE(Reports(), 0);
}

void TestTreeDir::DoubleClicks() {
    tree->SetPath(base, true);
    QCOMPARE(Reports(), 1);
    QTreeWidgetItem* folder = Node(base);
    Click(ButtonPoint(folder));
    QTreeWidgetItem* link = Child(folder, "link");
    QCOMPARE(link->childCount(), 1);  // unread

    // On the label: the first press selects, the second opens (reading first), a further
    // double click closes; CurrentPath and the selection stay.
    const QPoint label = LabelPoint(link);
    // This click is the first half of the double click; the double-click event that follows is the
    // second.
    Click(label);
    QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, label);
    QCOMPARE(tree->Selected(), link);
    QCOMPARE(tree->CurrentPath, base + "/link");
    QVERIFY(link->isExpanded());
    QCOMPARE(Labels(link), QStringList({"g1"}));
    Click(label);
    QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, label);
    QVERIFY(!link->isExpanded());
    // Of the four presses only the first changed the selection, so there is one report.
    QCOMPARE(Reports(), 1);

    // On the button: the first press opens, the double click does nothing.
    QTreeWidgetItem* alpha = Child(folder, "Alpha");
    const QPoint button = ButtonPoint(alpha);
    Click(button);
    QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, button);
    // Had the double click toggled the folder as well, it would be closed again by now.
    QVERIFY(alpha->isExpanded());
    QCOMPARE(tree->Selected(), link);
    QCOMPARE(Reports(), 0);
}

void TestTreeDir::ArrowKeys() {
    tree->SetPath(base, true);
    QCOMPARE(Reports(), 1);
    QTreeWidgetItem* folder = Node(base);
    QVERIFY(!folder->isExpanded());

    Key(Qt::Key_Right);  // reads and opens
    QVERIFY(folder->isExpanded());
    // Seven children instead of the single placeholder: the key read the folder and did not merely
    // open it.
    QCOMPARE(folder->childCount(), 7);
    QCOMPARE(tree->Selected(), folder);
    Key(Qt::Key_Right);  // open already: the selection does not move to the first child
    QCOMPARE(tree->Selected(), folder);
    QCOMPARE(Reports(), 0);

    Key(Qt::Key_Down);
    QCOMPARE(tree->Selected(), folder->child(0));
    QCOMPARE(tree->CurrentPath, base + "/.hidden");
    QCOMPARE(Reports(), 1);
    Key(Qt::Key_Up);
    QCOMPARE(tree->Selected(), folder);
    QCOMPARE(tree->CurrentPath, base);
    QCOMPARE(Reports(), 1);

    Key(Qt::Key_Left);  // closes
    QVERIFY(!folder->isExpanded());
    Key(Qt::Key_Left);  // closed already: the selection does not move to the parent
    QCOMPARE(tree->Selected(), folder);
    QCOMPARE(tree->CurrentPath, base);
    QCOMPARE(Reports(), 0);

    // Right arrow on a folder without subfolders changes nothing visible.
    tree->SetPath(base + "/beta", true);
    QCOMPARE(Reports(), 1);
    Key(Qt::Key_Right);
    QVERIFY(!tree->Selected()->isExpanded());
    QCOMPARE(tree->Selected()->childCount(), 0);
    // On a folder that cannot be opened, Left does not step to the parent either.
    Key(Qt::Key_Left);
    QCOMPARE(tree->CurrentPath, base + "/beta");
    QCOMPARE(Reports(), 0);

    // Nothing above the root, nothing below the last shown node.
    tree->SetPath(volumeRoot, true);
    QCOMPARE(Reports(), 1);
    Key(Qt::Key_Up);
    QCOMPARE(tree->Selected(), tree->Root());
    QTreeWidgetItem* last = tree->Root();
    while (tree->itemBelow(last)) last = tree->itemBelow(last);
    // Goes by way of the path because selecting through SetPath sets CurrentPath too, which the
    // check after the key relies on.
    tree->SetPath(tree->fnGetPath(last), true);
    QCOMPARE(tree->Selected(), last);
    QCOMPARE(Reports(), 1);
    Key(Qt::Key_Down);
    QCOMPARE(tree->Selected(), last);
    QCOMPARE(tree->CurrentPath, tree->fnGetPath(last));
    QCOMPARE(Reports(), 0);
}

void TestTreeDir::OtherKeysDoNothing() {
    tree->SetPath(base + "/Gamma", true);
    QCOMPARE(Reports(), 1);
    QTreeWidgetItem* gamma = tree->Selected();
    // A plain QTreeView acts on many of these: Home and End jump, plus, minus and asterisk open or
    // close, and a letter searches the labels. B would reach beta, which is in sight beside Gamma.
    for (Qt::Key key : {Qt::Key_Home, Qt::Key_End, Qt::Key_PageUp, Qt::Key_PageDown, Qt::Key_Return,
                        Qt::Key_Backspace, Qt::Key_Plus, Qt::Key_Minus, Qt::Key_Asterisk,
                        Qt::Key_Space, Qt::Key_B}) {
        Key(key);
        QCOMPARE(tree->Selected(), gamma);
        QVERIFY(!gamma->isExpanded());
        QCOMPARE(tree->CurrentPath, base + "/Gamma");
    }
    QCOMPARE(Reports(), 0);
    // Without a selection even the arrows do nothing.
    tree->clearSelection();
    // Takes up whatever report clearing the selection leaves pending; how many there were is not
    // checked.
    Reports();
    Key(Qt::Key_Down);
    QVERIFY(!tree->Selected());
    QCOMPARE(tree->CurrentPath, base + "/Gamma");
}

void TestTreeDir::QuickSelectionChangesReportOnce() {
    tree->SetPath(base, true);
    Key(Qt::Key_Right);
    QCOMPARE(Reports(), 1);
    // Three moves within one wait, through .hidden, Alpha and alpha. Only the last may be
    // reported.
    Key(Qt::Key_Down);
    Key(Qt::Key_Down);
    Key(Qt::Key_Down);
    // Nothing is sent from within the key press itself; the event loop has to run first.
    QCOMPARE(spy->count(), 0);
    QVERIFY(spy->wait(1000));
    QCOMPARE(spy->count(), 1);
    QCOMPARE(spy->at(0).at(0).value<QTreeWidgetItem*>(), tree->Selected());
    QCOMPARE(tree->CurrentPath, tree->fnGetPath(tree->Selected()));
    // The spy has not been emptied since the keys, so this counts the report already seen and
    // shows that no second one followed.
    QCOMPARE(Reports(), 1);
}

void TestTreeDir::ClosingClosesEverythingBelow() {
    tree->SetPath(base + "/Alpha/Inner/Deep", true);
    QTreeWidgetItem* folder = Node(base);
    QTreeWidgetItem* alpha = Node(base + "/Alpha");
    QVERIFY(folder->isExpanded() && alpha->isExpanded());
    // subSetBmp toggles a folder: the first call closes it, the second opens it again. The second
    // must not bring back the state below, so Alpha and Inner stay closed although SetPath had
    // opened them.
    tree->subSetBmp(folder);
    tree->subSetBmp(folder);
    QVERIFY(folder->isExpanded());
    QVERIFY(!alpha->isExpanded());
    QVERIFY(!Node(base + "/Alpha/Inner")->isExpanded());
    QCOMPARE(tree->Selected(), folder);
}

void TestTreeDir::FolderThatCannotBeListedLosesItsButton_data() {
    QTest::addColumn<QString>("change");
    QTest::newRow("its subfolders removed") << "subfolders removed";
    QTest::newRow("removed") << "removed";
    QTest::newRow("replaced by a file") << "replaced by a file";
    QTest::newRow("unreadable") << "unreadable";
}

// The folder had a subfolder when its parent was read; by the time it is opened it has none, is
// gone, or cannot be listed. Nothing is reported.
void TestTreeDir::FolderThatCannotBeListedLosesItsButton() {
    QFETCH(QString, change);
    // Root can list a folder whatever its mode, so for root mode 0 would change nothing and the
    // row would prove nothing.
    if (change == "unreadable") RUN_AS_NOBODY_WHEN_ROOT();
    const std::string doomed = base + "/doomed";
    // An earlier row that failed midway never reached its own removal at the end, and MakeFolder
    // fails on a name that exists.
    RemoveAll(doomed);
    QVERIFY(MakeFolder(doomed));
    QVERIFY(MakeFolder(doomed + "/child"));
    tree->SetPath(base, true);
    Key(Qt::Key_Right);
    QCOMPARE(Reports(), 1);
    QTreeWidgetItem* node = Child(Node(base), "doomed");
    // The placeholder still stands for the subfolder that was there when base was read.
    QCOMPARE(node->childCount(), 1);

    if (change != "unreadable") QVERIFY(::rmdir((doomed + "/child").c_str()) == 0);
    if (change == "removed" || change == "replaced by a file")
        QVERIFY(::rmdir(doomed.c_str()) == 0);
    if (change == "replaced by a file") QVERIFY(MakeFile(doomed));
    if (change == "unreadable") QVERIFY(::chmod(doomed.c_str(), 0) == 0);
    Click(ButtonPoint(node));
    // Restored before the first check that could end the test, so that the folder can be removed
    // even after a failure.
    if (change == "unreadable") QVERIFY(::chmod(doomed.c_str(), 0755) == 0);

    QCOMPARE(node->childCount(), 0);
    QVERIFY(!node->isExpanded());
    // The slot where the button was now counts as plain indent, so another press there does
    // nothing.
    QCOMPARE(tree->HitZoneAt(ButtonPoint(node)), ZTreeDir::THitZone::Indent);
    // A path through it finds nothing further.
    tree->SetPath(doomed + "/child", true);
    QCOMPARE(tree->CurrentPath, base);
    QCOMPARE(Reports(), 0);

    RemoveAll(doomed);
}

void TestTreeDir::ReadingShowsTheWaitCursor() {
    tree->SetPath(base, true);
    std::vector<TCursor> cursors;
    // The cursor is back to normal by the time the key press returns, so it is sampled while rows
    // are being added. Connecting after SetPath leaves the building of the volume out.
    connect(tree->model(), &QAbstractItemModel::rowsInserted, this,
            [&] { cursors.push_back(ScreenCursor()); });
    Key(Qt::Key_Right);
    // Without a single sample the loop below would pass without checking anything.
    QVERIFY(!cursors.empty());
    for (TCursor cursor : cursors) QCOMPARE(cursor, TCursor::crHourGlass);
    QCOMPARE(ScreenCursor(), TCursor::crDefault);
}

// Init on a root that cannot be listed: the root alone, closed also when selected, and the next
// request for a volume builds again.
void TestTreeDir::RootThatCannotBeListed() {
    tree->SetPath(base, true);
    QCOMPARE(Reports(), 1);
    // Set directly, because SetDrive refuses a folder that it cannot enter and would leave the old
    // tree standing.
    tree->DriveRoot = base + "/gone";
    QVERIFY(!tree->Init(true));
    QVERIFY(!tree->Initialized);
    QCOMPARE(tree->topLevelItemCount(), 1);
    QCOMPARE(tree->Root()->childCount(), 0);
    QCOMPARE(tree->CurrentPath, base);
    const QImage closed = FolderClosedPicture().toImage();
    // Other nodes have the open picture for the selected mode; this root has the closed one there
    // as well.
    QCOMPARE(tree->Root()->icon(0).pixmap(16, QIcon::Selected).toImage(), closed);
    QVERIFY(!tree->Selected());

    // This volume was shown before, but the failed Init left Initialized false, so it is built
    // again and not taken as already there.
    QVERIFY(tree->SetDrive(volumeRoot, true));
    QVERIFY(tree->Initialized);
    QVERIFY(tree->Root()->childCount() > 0);
    QCOMPARE(tree->Selected(), tree->Root());
    QCOMPARE(tree->CurrentPath, volumeRoot);
}

void TestTreeDir::VolumeThatCannotBeEnteredChangesNothing() {
    tree->SetPath(base, true);
    QCOMPARE(Reports(), 1);
    QTreeWidgetItem* root = tree->Root();
    // One name that does not exist and one that is a file: neither can be entered, and both have
    // to be refused before the tree or the process's folder changes.
    QVERIFY(!tree->SetDrive(base + "/no such volume", true));
    QVERIFY(!tree->SetDrive(base + "/file.txt", true));
    QCOMPARE(tree->Root(), root);
    QCOMPARE(tree->DriveRoot, volumeRoot);
    QCOMPARE(tree->CurrentPath, base);
    QCOMPARE(tree->fnGetPath(tree->Selected()), base);
    QCOMPARE(CurrentFolder(), volumeRoot);
    QCOMPARE(Reports(), 0);
}

void TestTreeDir::FolderNamedLikeThePlaceholder() {
    const std::string folder = base + "/odd";
    RemoveAll(folder);
    QVERIFY(MakeFolder(folder));
    QVERIFY(MakeFolder(folder + "/__dummy__"));
    QVERIFY(MakeFolder(folder + "/__dummy__/inner"));
    // Walks through a real folder with the same label as the placeholder, so the two cannot be
    // told apart by their text.
    tree->SetPath(folder + "/__dummy__/inner", true);
    QCOMPARE(tree->CurrentPath, folder + "/__dummy__/inner");
    Key(Qt::Key_Up);
    QCOMPARE(tree->CurrentPath, folder + "/__dummy__");
    QCOMPARE(tree->Selected()->text(0), QString("__dummy__"));
    // Only the real subfolder is left: the placeholder went when the folder was read.
    QCOMPARE(Labels(tree->Selected()), QStringList({"inner"}));
    RemoveAll(folder);
}

void TestTreeDir::PathOperations() {
    const std::string windows = "Windows", dot = ".", dotdot = "..", empty;
    // The root already ends in a separator and gets no second one.
    QCOMPARE(ZTreeDir::fnAppendPath("/", &windows), std::string("/Windows"));
    QCOMPARE(ZTreeDir::fnAppendPath("/home", &windows), std::string("/home/Windows"));
    // A null or empty name leaves the path as it is, while an empty path, "." and ".." give an
    // empty result.
    QCOMPARE(ZTreeDir::fnAppendPath("/home", nullptr), std::string("/home"));
    QCOMPARE(ZTreeDir::fnAppendPath("/home", &empty), std::string("/home"));
    QCOMPARE(ZTreeDir::fnAppendPath("", &windows), std::string());
    QCOMPARE(ZTreeDir::fnAppendPath("/home", &dot), std::string());
    QCOMPARE(ZTreeDir::fnAppendPath("/home", &dotdot), std::string());
    // A name ending in a Shift-JIS character whose second byte is 0x5c is no separator here.
    const std::string hyou = "\x95\x5c";
    // 0x5c is the backslash in ASCII. Taken as a separator it would make the path look as if it
    // ended in one, and the slash before Windows would be missing.
    QCOMPARE(ZTreeDir::fnAppendPath("/a/" + hyou, &windows), "/a/" + hyou + "/Windows");

    tree->SetPath(base, true);
    QCOMPARE(tree->fnGetPath(tree->Root()), volumeRoot);
    QCOMPARE(tree->fnGetPath(nullptr), std::string());
    // A name asks about that folder inside the path, and base has no Windows; a null name asks
    // about base itself.
    QVERIFY(tree->fnHasSubDirectory(base, &windows) == false);
    QVERIFY(tree->fnHasSubDirectory(base, nullptr));
    const std::string beta = "beta", link = "link";
    QVERIFY(!tree->fnHasSubDirectory(base, &beta));  // files only
    QVERIFY(tree->fnHasSubDirectory(base, &link));
    // base's parent certainly has a subfolder, namely base, so the answer comes from refusing the
    // name ".." and not from what is on disk.
    QVERIFY(!tree->fnHasSubDirectory(base, &dotdot));
}

void TestTreeDir::FolderPictures() {
    const QImage closed = FolderClosedPicture().toImage();
    const QImage open = FolderOpenPicture().toImage();
    QCOMPARE(closed.size(), QSize(16, 16));
    QCOMPARE(open.size(), QSize(16, 16));
    QVERIFY(closed != open);
    // Fuchsia is the mask colour: a corner is transparent, the body is yellow and opaque.
    QCOMPARE(qAlpha(closed.pixel(0, 0)), 0);
    QCOMPARE(QColor(closed.pixel(8, 9)), QColor(255, 255, 0));
    QCOMPARE(qAlpha(open.pixel(0, 15)), 0);

    // Folders show the open picture only while selected; the root too, once built.
    tree->SetPath(base, true);
    for (QTreeWidgetItem* node : {Node(base), tree->Root()}) {
        // Each icon carries both pictures, one for each mode, so which one is shown follows from
        // the mode in which the row is drawn.
        QCOMPARE(node->icon(0).pixmap(16, QIcon::Normal).toImage(), closed);
        QCOMPARE(node->icon(0).pixmap(16, QIcon::Selected).toImage(), open);
    }
}

QTEST_MAIN(TestTreeDir)
#include "tst_treedir.moc"
