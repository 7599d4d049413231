// The main window driven as a user drives it: its layout, the first show, the folder, type,
// drive and direct-mode changes, and the picture list they leave behind.
#include <fcntl.h>
#include <unistd.h>

#include <QAction>
#include <QComboBox>
#include <QMenu>
#include <QMenuBar>
#include <QProxyStyle>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QSplitterHandle>
#include <QStyle>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include "browser/NavGlyphs.h"
#include "browser/TForm1.h"
#include "graphics/Exception.h"
#include "platform/DisplayName.h"
#include "platform/FileListing.h"
#include "platform/Handler.h"
#include "platform/MessageBox.h"
#include "platform/Scaling.h"
#include "platform/Screen.h"
#include "platform/TApplication.h"
#include "platform/Volumes.h"
#include "support/ActiveWindow.h"
#include "support/TestFiles.h"

namespace {

// Appends v lowest byte first, the byte order of every number in a bitmap header. For example 54
// becomes 36 00 00 00 in hex.
void Put32(QByteArray& b, quint32 v) {
    for (int i = 0; i < 4; ++i) b.append(char((v >> (8 * i)) & 0xFF));
}
// Same byte order as Put32, for the two-byte header fields: 24 becomes 18 00 in hex.
void Put16(QByteArray& b, quint16 v) {
    b.append(char(v & 0xFF));
    b.append(char(v >> 8));
}

// A small, plainly valid 24-bit bitmap (2 x 2, bottom-up, no compression).
QByteArray GoodBmp() {
    QByteArray b("BM");
    // The total file size: 14 bytes of file header, 40 of info header and 16 of pixels, 70 in all.
    // It has to be changed together with the pixel rows below.
    Put32(b, 14 + 40 + 16);
    Put32(b, 0);
    // The offset at which the pixels start, directly behind the two headers, so 54.
    Put32(b, 14 + 40);
    Put32(b, 40);
    Put32(b, 2);
    Put32(b, 2);
    Put16(b, 1);
    Put16(b, 24);
    Put32(b, 0);
    // The pixel bytes: two rows of 8.
    Put32(b, 16);
    Put32(b, 2835);
    Put32(b, 2835);
    Put32(b, 0);
    Put32(b, 0);
    // Two 24-bit pixels take 6 bytes, and a bitmap row is padded to a multiple of 4, so 8. The
    // length is passed explicitly because the literal contains zero bytes, and without it the
    // array would end at the first one.
    for (int row = 0; row < 2; ++row) b.append(QByteArray("\x00\x00\xFF\x00\xFF\x00\x00\x00", 8));
    return b;
}

using Names = std::vector<std::string>;

// Message boxes are answered and remembered instead of shown.
struct Boxes {
    // Both lists grow by one entry per box, so the same index in each belongs to the same message.
    QStringList texts, captions;
    Boxes() {
        // The hook keeps a pointer to this object, so a Boxes has to stay where it was built for
        // as long as the hook is set. Every box is answered with OK at once, so no test waits for
        // a user.
        SetMessageBoxHook([this](const QString& text, const QString& caption, int) {
            texts << text;
            captions << caption;
            return Mb::kIdOk;
        });
    }
    // Without this, a message box raised after the test would write into an object that is gone.
    ~Boxes() { SetMessageBoxHook({}); }
};

}  // namespace

// Qt Test runs each private slot as a test of its own, except cleanup() and the _data function.
// Tests that need the whole window call Open() first and change folders through GoTo(), which
// returns after the tree's report and the background load are over. The window is held in form, so
// it lives until cleanup() and not just to the end of the test body.
class TestMainWindow : public QObject {
    Q_OBJECT

    std::unique_ptr<TForm1> form;

    // Returns once the window is really on screen, so the work of the first show and the layout
    // can be checked straight away.
    void Open() {
        form = std::make_unique<TForm1>();
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    }
    // Moves the tree to folder and lets it report the change, as a click in the tree does.
    void GoTo(const std::string& folder) {
        // Setting the path comes first, because the change handler reads the folder from the tree;
        // OnChange itself carries no path here.
        form->PathDir->SetPath(folder, true);
        emit form->PathDir->OnChange(nullptr);
        WaitForTheTree();  // a real tree reports its own change 50 ms later
        // The pictures arrive in the background; the tests check the state a load ends in.
        QTRY_VERIFY_WITH_TIMEOUT(!form->Loading(), 30000);
    }
    // Lets the tree's pending change report (if any) arrive, however late its timer fires.
    void WaitForTheTree() {
        // The timer is looked up by its object name, so renaming it in the tree makes this helper
        // fail instead of silently waiting for nothing.
        const auto* timer = form->PathDir->findChild<QTimer*>(QStringLiteral("changeTimer"));
        QVERIFY(timer);
        // The spy is there to run the event loop: wait() comes back on a report or after 10
        // seconds, and either way the timer is asked again. With no change pending the loop body
        // doesn't run at all.
        QSignalSpy reports(form->PathDir, &ZTreeDir::OnChange);
        while (timer->isActive()) reports.wait(10000);
    }
    QString Caption() const { return form->windowTitle(); }

  private slots:
    // Called by Qt Test after every test function and every data row, also when one has failed, so
    // the next one starts without a window.
    void cleanup() { form.reset(); }

    void opensOnTheRootOfTheWorkingVolume() {
        Open();
        // The expected folder is worked out from the process's working volume, so the test doesn't
        // depend on where it is started.
        const std::string root = CurrentDriveRoot();
        QCOMPARE(form->DriveBox->Drive(), root);
        QCOMPARE(form->PathDir->CurrentPath, root);
        QCOMPARE(Caption(), "Zorvi - " + DisplayName(root));
        QCOMPARE(form->FilterBox->currentIndex(), 0);
        QCOMPARE(form->FilterIndex, 0);
        QCOMPARE(form->FileListBox1->Mask(), QString("*.bmp"));
        QCOMPARE(form->FileListBox1->Directory(), root);
        // The contents of the root differ between machines, so the expected names come from
        // ListFolder and not from a fixed list.
        QCOMPARE(form->FileListBox1->Items(), ListFolder(root, "*.bmp"));
        // The list of pictures has one position per listed file. This is checked without waiting
        // for Loading() to end, so the positions have to exist before the pictures do.
        QCOMPARE(form->Pictures.size(), form->FileListBox1->Items().size());
        QCOMPARE(form->ViewMode, vmPicList);
        QCOMPARE(form->DirectMode, false);
        QCOMPARE(form->CellCX, 64);
        QCOMPARE(form->CellCY, 64);
        QVERIFY(form->FirstShown);
        QCOMPARE(ScreenCursor(), TCursor::crDefault);
        // The first show docks the grid to fill the room right of the splitter.
        QVERIFY(form->DrawGrid1->isVisible());
        QCOMPARE(form->DrawGrid1->geometry(), form->ViewArea->rect());
        QVERIFY(form->ScrollBox1->isHidden());
        QVERIFY(form->FileListBox1->isHidden());
        QVERIFY(form->Image1->isHidden());
        QVERIFY(QFile::exists(":/icons/zorvi-32.png"));
        QCOMPARE(form->windowIcon().availableSizes(), QList<QSize>({QSize(16, 16), QSize(32, 32)}));
    }

    // Supplies the rows for the test of the same name. They pin the rule at its edge: 5 + 5 = 10
    // is kept, while 4 + 5 = 9 falls below 10 and becomes 20.
    void scrollMarginFollowsTheScrollBar_data() {
        QTest::addColumn<int>("bar");
        QTest::addColumn<int>("margin");
        QTest::newRow("17: bar + 5") << 17 << 22;
        QTest::newRow("5: exactly 10") << 5 << 10;
        QTest::newRow("4: below 10, so 20") << 4 << 20;
    }
    void scrollMarginFollowsTheScrollBar() {
        QFETCH(int, bar);
        QFETCH(int, margin);
        // A style that reports the given scroll bar width; the application's own comes back after.
        struct BarStyle : QProxyStyle {
            int extent;
            // The proxy style takes ownership of the Fusion style created here.
            explicit BarStyle(int e) : QProxyStyle(QStyleFactory::create("Fusion")), extent(e) {}
            // Only the scroll bar width is replaced; every other metric still comes from Fusion,
            // so the window can be built as usual.
            int pixelMetric(PixelMetric m, const QStyleOption* o, const QWidget* w) const override {
                return m == PM_ScrollBarExtent ? extent : QProxyStyle::pixelMetric(m, o, w);
            }
        };
        // The name is kept and not the pointer, because setStyle() deletes the style it replaces.
        const QString original = QApplication::style()->name();
        QApplication::setStyle(new BarStyle(bar));
        // A value that no row expects. If building the form did not set the margin, the comparison
        // would fail instead of passing on a result left by an earlier row.
        ScrollMargin = -1;
        form = std::make_unique<TForm1>();
        // The result is saved so that the window and the style can be put back before the
        // comparison. QCOMPARE leaves the function on a mismatch, and the narrow style would then
        // stay on for the tests that follow.
        const int computed = ScrollMargin;
        form.reset();
        QApplication::setStyle(original);
        QCOMPARE(computed, margin);
    }

    void layoutControlsAndScaling() {
        Open();
        // The expected positions below are design values run through the same scaling as the form,
        // so the test holds at other screen resolutions too.
        const Scaling s = Scaling::ForScreen(form.get());
        for (const char* name : {"Panel1", "DriveBox", "FilterBox", "StatusBar1", "Pan", "PathDir",
                                 "Splitter1", "DrawGrid1", "FileListBox1", "ScrollBox1", "Image1",
                                 "BtnFirst", "BtnBack", "BtnNext", "BtnLast", "Menu1"})
            QVERIFY2(form->findChild<QWidget*>(name), name);
        QCOMPARE(form->Panel1->height(), s.Scale(32));
        // The designed 25, or more where the status bar's font needs a taller line.
        QCOMPARE(form->StatusBar1->height(),
                 std::max(s.Scale(25), form->StatusBar1->HeightNeeded()));
        // The buttons keep their places and sizes, moved right by what the type box grew.
        const int grow = form->FilterBox->width() - (s.Scale(144 + 113) - s.Scale(144));
        // The designed width is the difference of two scaled edges, not the scaled 113, since
        // rounding each edge can give another pixel count. At a scale of 1 it is 257 - 144 = 113,
        // so a box 140 wide gives a grow of 27.
        QVERIFY(grow >= 0);
        // QRect counts its bottom right corner as part of the rectangle, hence the - 1. At a scale
        // of 1 the button spans 341 to 363, 23 pixels, before it is moved by grow.
        QCOMPARE(form->BtnLast->geometry(),
                 QRect(QPoint(s.Scale(341), s.Scale(4)), QPoint(s.Scale(364) - 1, s.Scale(27) - 1))
                     .translated(grow, 0));
        QCOMPARE(form->DriveBox->x(), s.Scale(8));
        QCOMPARE(form->FilterBox->x(), s.Scale(144));
        QCOMPARE(form->font().pixelSize(), s.TextHeight());

        // The picture type box takes no typing and offers the five types.
        QVERIFY(!form->FilterBox->isEditable());
        // The order counts as well as the texts: the row number is the FilterIndex that other
        // tests rely on, such as 1 for icons and 4 for all types.
        const QStringList types = {"ﾋﾞｯﾄﾏｯﾌﾟ (*.bmp)", "ｱｲｺﾝ (*.ico)", "ﾒﾀﾌｧｲﾙ (*.wmf;*.emf)",
                                   "jpeg ﾌｧｲﾙ (*.jpeg;*.jpg)", "上記すべて"};
        QCOMPARE(form->FilterBox->count(), 5);
        for (int i = 0; i < 5; ++i) QCOMPARE(form->FilterBox->itemText(i), types[i]);

        // Hints on exactly six controls.
        QMap<QString, QString> hints;
        for (QWidget* w : form->findChildren<QWidget*>())
            if (!w->toolTip().isEmpty()) hints[w->objectName()] = w->toolTip();
        const QMap<QString, QString> expected = {
            {"DriveBox", "ドライブ"}, {"FilterBox", "イメージタイプ"},
            {"BtnFirst", "最初"},     {"BtnBack", "前へ"},
            {"BtnNext", "次へ"},      {"BtnLast", "最後"}};
        // Comparing the whole map catches a hint on a seventh control as well as a missing or
        // changed one.
        QCOMPARE(hints, expected);

        // Tab order: drive box, type box, tree, grid; the buttons take no focus.
        for (QToolButton* b : {form->BtnFirst, form->BtnBack, form->BtnNext, form->BtnLast})
            QCOMPARE(b->focusPolicy(), Qt::NoFocus);
        // Keyboard focus is only given to widgets of the active window, so the window is activated
        // before the tab order is walked.
        QVERIFY(Activate(form.get()));
        form->DriveBox->setFocus();
        QTRY_VERIFY(form->DriveBox->hasFocus());
        for (QWidget* next :
             std::initializer_list<QWidget*>{form->FilterBox, form->PathDir, form->DrawGrid1}) {
            // The key goes to whatever has the focus now, so each step starts where the one before
            // ended and the first wrong stop fails the test.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), next);
        }
    }

    void menusInFull() {
        Open();
        // Separators have no text of their own, so they are written as "-" to make their places
        // part of the comparison. The & of each access key is compared too.
        const auto texts = [](const QList<QAction*>& actions) {
            QStringList list;
            for (QAction* a : actions) list << (a->isSeparator() ? "-" : a->text());
            return list;
        };
        QCOMPARE(texts(form->Menu1->actions()),
                 QStringList({"ファイル(&F)", "編集(&E)", "表示(&V)", "ヘルプ(&H)"}));
        QCOMPARE(texts(form->mnuFile->actions()),
                 QStringList({"名前を付けて保存(&A)...", "-", "終了(&X)"}));
        QCOMPARE(texts(form->mnuEdit->actions()),
                 QStringList({"コピー(&C)", "-", "直接ﾌｧｲﾙから表示"}));
        QCOMPARE(texts(form->mnuDisplay->actions()),
                 QStringList({"ファイルリスト(&N)", "ピクチャーリスト(&L)", "選択(&Z)", "-",
                              "再表示(&D)", "-", "ピクチャーサイズ(&S)...", "フリーサイズ(&F)"}));
        QCOMPARE(texts(form->mnuHelp->actions()), QStringList({"バージョン情報(&A)..."}));
        // The context menu is the display menu without its redraw entry and the separator that
        // goes with it.
        QCOMPARE(texts(form->PopupMenu1->actions()),
                 QStringList({"ファイルリスト(&N)", "ピクチャーリスト(&L)", "選択(&Z)", "-",
                              "ピクチャーサイズ(&S)...", "フリーサイズ(&F)"}));
        // The search goes through all descendants of the form, so it also covers actions that
        // belong to none of the menus compared above.
        for (QAction* a : form->findChildren<QAction*>()) {
            QVERIFY2(a->shortcut().isEmpty(), qPrintable(a->text()));
            QVERIFY(!a->isChecked());
            QVERIFY(a->isEnabled());
        }
        // Alt with its letter opens a menu of the bar.
        QVERIFY(Activate(form.get()));
        QTest::keyClick(form.get(), Qt::Key_E, Qt::AltModifier);
        // The menu may open only after further events have run, so this retries instead of
        // checking once.
        QTRY_VERIFY(form->mnuEdit->isVisible());
        form->mnuEdit->close();
    }

    void statusPanels() {
        Open();
        const Scaling s = Scaling::ForScreen(form.get());
        // Two widths are tried to show which panel gives way: the first stays at its scaled 300
        // and the second takes up the difference.
        for (int width : {s.Scale(461), s.Scale(700)}) {
            form->resize(width, form->height());
            QTRY_COMPARE(form->StatusBar1->width(), width);
            // The bar has its new width by now, but its panels may still be waiting for their
            // layout, so pending events are run before they are measured.
            QCoreApplication::processEvents();
            QCOMPARE(form->StatusBar1->Panel(0)->width(), s.Scale(300));
            // The second panel reaches the right end, up to the size grip.
            QLabel* second = form->StatusBar1->Panel(1);
            // The right edge is converted to the status bar's coordinates, as the panel need not
            // be its direct child.
            const int right = second->mapTo(form->StatusBar1, QPoint(second->width(), 0)).x();
            // The 30 pixels leave room for the size grip: in a bar 700 wide the panel has to end
            // beyond 670.
            QVERIFY2(right > width - 30, qPrintable(QString::number(right)));
            QVERIFY(second->x() > form->StatusBar1->Panel(0)->geometry().right());
        }
    }

    void navigationGlyphs() {
        // The bitmap is checked by colour, black for the drawing and grey around it, and the
        // finished glyph further down by its transparency.
        const QImage last = NavGlyphBitmap(TNavGlyph::Last);
        QCOMPARE(last.size(), QSize(16, 16));
        QCOMPARE(last.pixel(4, 2), qRgb(0, 0, 0));  // drawn one row higher
        QCOMPARE(last.pixel(10, 12), qRgb(0, 0, 0));
        QCOMPARE(last.pixel(4, 13), qRgb(192, 192, 192));
        QCOMPARE(NavGlyphBitmap(TNavGlyph::Back).pixel(4, 8), qRgb(0, 0, 0));
        QCOMPARE(NavGlyphBitmap(TNavGlyph::Next).pixel(11, 8), qRgb(0, 0, 0));
        const QImage shown = NavGlyph(TNavGlyph::First).toImage();
        QCOMPARE(qAlpha(shown.pixel(0, 15)), 0);  // the background is see-through
        QCOMPARE(qAlpha(shown.pixel(5, 3)), 255);
    }

    void splitterLimits() {
        Open();
        TSplitter* splitter = form->Splitter1;
        // Handle 1 is the one between the first two widgets; Qt keeps handle 0 hidden.
        QSplitterHandle* handle = splitter->handle(1);
        // Puts the left edge of the handle at toX, counted in the splitter's coordinates. The
        // splitter subtracts the point where the handle was gripped, so grip.x() is added to the
        // target: for toX = 100 the pointer goes to 100 + grip.x() and the tree becomes 100 wide.
        const auto drag = [&](int toX) {
            const QPoint grip(handle->width() / 2, handle->height() / 2);
            QTest::mousePress(handle, Qt::LeftButton, {}, grip);
            const QPoint to = handle->mapFromGlobal(splitter->mapToGlobal(QPoint(toX, grip.y())));
            QTest::mouseMove(handle, QPoint(to.x() + grip.x(), grip.y()));
            // Since resizing is not opaque, the handle stays put until the button is released. The
            // same local point is therefore right for both the move and the release, and only the
            // release changes the widths.
            QTest::mouseRelease(handle, Qt::LeftButton, {}, QPoint(to.x() + grip.x(), grip.y()));
        };
        drag(100);
        QCOMPARE(form->PathDir->width(), 100);
        drag(5);  // collapses, and the moved handler gives the minimum back
        QCOMPARE(form->PathDir->width(), 30);
        drag(10000);
        // The right side keeps 30 pixels as well. With a splitter of 800 and a handle of 5, the
        // tree stops at 765.
        QCOMPARE(form->PathDir->width(), splitter->width() - splitter->handleWidth() - 30);
        QCOMPARE(splitter->ClampedSize(31), 31);
        // The limit itself doesn't count as large enough: 30 becomes 0, a collapsed tree, while 31
        // is kept.
        QCOMPARE(splitter->ClampedSize(30), 0);
        QVERIFY(!splitter->opaqueResize());
    }

    void folderTypeAndListing() {
        QTemporaryDir dir;
        const std::string f = Folder(dir);
        for (const char* name : {"a.bmp", "b.ico", "c.jpg", "D.JPEG", "e.txt"})
            Write(f + "/" + name, {});
        Open();
        GoTo(f);
        QCOMPARE(Caption(), "Zorvi - " + DisplayName(f));
        QCOMPARE(form->FileListBox1->Items(), Names({"a.bmp"}));
        QCOMPARE(form->FileListBox1->ItemIndex(), 0);
        // The file is empty and holds no picture, yet it has its position. The size counts listed
        // files, not successful loads.
        QCOMPARE(form->Pictures.size(), size_t(1));
        QCOMPARE(form->GetFilePath(0), f + "/a.bmp");
        // An index outside the list, on either side, gives an empty path and not an error.
        QCOMPARE(form->GetFilePath(-1), std::string());
        QCOMPARE(form->GetFilePath(1), std::string());

        // Choosing a type from the keyboard relists the folder with its mask.
        form->FilterBox->setFocus();
        QTest::keyClick(form->FilterBox, Qt::Key_Down);
        QCOMPARE(form->FilterIndex, 1);
        QCOMPARE(form->FileListBox1->Items(), Names({"b.ico"}));
        QTest::keyClick(form->FilterBox, Qt::Key_Down);
        // No file matches the metafile masks, so the list, the selection and the pictures are all
        // empty, while the caption goes on naming the folder.
        QCOMPARE(form->FileListBox1->Items(), Names());
        QCOMPARE(form->FileListBox1->ItemIndex(), -1);
        QVERIFY(form->Pictures.empty());
        QCOMPARE(Caption(), "Zorvi - " + DisplayName(f));
        QTest::keyClick(form->FilterBox, Qt::Key_Down);
        // The mask ignores case, since D.JPEG is found by *.jpeg, and so does the sorting: by
        // character code the capital D would come before c.
        QCOMPARE(form->FileListBox1->Items(), Names({"c.jpg", "D.JPEG"}));
        QTest::keyClick(form->FilterBox, Qt::Key_Down);
        QCOMPARE(form->FilterIndex, 4);
        QCOMPARE(form->FileListBox1->Items(), Names({"a.bmp", "b.ico", "c.jpg", "D.JPEG"}));
        QCOMPARE(form->Pictures.size(), size_t(4));
        QCOMPARE(form->StatusBar1->PanelText(1), QString());

        // At a volume root the path gets no second separator.
        form->PathDir->CurrentPath = "/";
        // Only the path was changed and no report sent, so the list still holds the four names and
        // index 1 is b.ico. Simply joining with a slash would give "//b.ico".
        QCOMPARE(form->GetFilePath(1), std::string("/b.ico"));
    }

    void driveBoxMovesTheTree() {
        QTemporaryDir dir;
        const std::string f = Folder(dir);
        Write(f + "/x.bmp", {});
        Open();
        std::vector<Volume> volumes = VolumeList();
        // The temporary folder plays the part of a volume. It is added last so that the End key
        // lands on it, however many real volumes the machine has.
        volumes.push_back(Volume{f, "tmpfs", "tmpfs", "", TDriveType::dtRAM});
        form->DriveBox->BuildList(volumes, CurrentDriveRoot());
        form->DriveBox->setFocus();
        QTest::keyClick(form->DriveBox, Qt::Key_End);
        QCOMPARE(form->DriveBox->Drive(), f);
        // Nothing is emitted by hand here: the choice in the drive box has to reach the form
        // through the tree's own delayed report.
        WaitForTheTree();
        QCOMPARE(form->PathDir->CurrentPath, f);
        QCOMPARE(Caption(), "Zorvi - " + DisplayName(f));
        QCOMPARE(form->FileListBox1->Items(), Names({"x.bmp"}));
        ::chdir(QFile::encodeName(QDir::tempPath()).constData());
    }

    // A damaged file among good ones: every good picture is loaded, the damaged one's position
    // stays empty, and nothing is said to the user.
    void damagedFileAmongGoodOnes() {
        QTemporaryDir dir;
        const std::string f = Folder(dir);
        // The two-digit names sort in number order, so file i stands at position i - 1 and the
        // damaged 04.bmp at position 3.
        for (int i = 1; i <= 10; ++i) {
            const std::string name = f + "/" + QString::asprintf("%02d.bmp", i).toStdString();
            // The length is given because the text contains a zero byte. At 12 bytes it starts
            // like a bitmap but ends before the 14-byte file header is complete.
            Write(name, i == 4 ? QByteArray("BM\x10\x00 damaged", 12) : GoodBmp());
        }
        // Set up before the window opens, so a box raised at any point of the test is caught.
        Boxes boxes;
        Open();
        GoTo(f);
        QCOMPARE(form->FileListBox1->Count(), 10);
        QCOMPARE(form->Pictures.size(), size_t(10));
        QVERIFY(form->PictureAt(3) == nullptr);
        // Position 10 is one past the end and gives null, just like the empty position of the
        // damaged file.
        QVERIFY(form->PictureAt(10) == nullptr);
        QVERIFY(boxes.texts.isEmpty());
        for (int i = 0; i < 10; ++i)
            if (i != 3)
                QVERIFY2(form->PictureAt(i) && !form->PictureAt(i)->Empty(),
                         qPrintable(QString::number(i)));
    }

    void directModeKeepsNamesAndRebuildsPictures() {
        QTemporaryDir dir;
        const std::string f = Folder(dir);
        Write(f + "/a.bmp", GoodBmp());
        Write(f + "/b.bmp", GoodBmp());
        Open();
        GoTo(f);
        // Moves the selection off the first file, so that its return to 0 after the switch can be
        // seen.
        form->FileListBox1->SetItemIndex(1);
        // Written after the folder was listed. As c.bmp doesn't turn up below, the switch works on
        // the names already held and doesn't read the folder again.
        Write(f + "/c.bmp", GoodBmp());
        form->mnuDirectMode->trigger();
        QVERIFY(form->DirectMode);
        QVERIFY(form->Pictures.empty());
        QCOMPARE(form->FileListBox1->Items(), Names({"a.bmp", "b.bmp"}));
        QCOMPARE(form->FileListBox1->ItemIndex(), 0);
        form->mnuDirectMode->trigger();
        QVERIFY(!form->DirectMode);
        QCOMPARE(form->Pictures.size(), size_t(2));
        // Room for at least 256 pictures is reserved although only two are listed.
        QVERIFY(form->Pictures.capacity() >= 256);
    }

    // A folder that cannot be read: the error box, captioned with the title, says so; caption,
    // list and pictures stay; the cursor is back to normal and the window carries on.
    void unreadableFolderIsReported() {
        QTemporaryDir dir;
        const std::string f = Folder(dir);
        Write(f + "/a.bmp", {});
        Open();
        GoTo(f);
        Boxes boxes;
        // Set directly, without SetPath, because the folder doesn't exist.
        form->PathDir->CurrentPath = f + "/gone";
        emit form->PathDir->OnChange(nullptr);
        // This also proves that there was exactly one box. A mismatch ends the test here, so
        // texts[0] below is never read from an empty list.
        QCOMPARE(boxes.captions, QStringList({"Zorvi"}));
        QVERIFY(boxes.texts[0].contains(DisplayName(f + "/gone")));
        QCOMPARE(Caption(), "Zorvi - " + DisplayName(f));
        QCOMPARE(form->FileListBox1->Items(), Names({"a.bmp"}));
        QCOMPARE(form->Pictures.size(), size_t(1));
        QCOMPARE(ScreenCursor(), TCursor::crDefault);
        // The tree points at a readable folder again before the type change makes the form list
        // it.
        form->PathDir->CurrentPath = f;
        QTest::keyClick(form->FilterBox, Qt::Key_Down);  // and the window goes on working
        QCOMPARE(form->FilterIndex, 1);
    }

    void secondShowChangesNothing() {
        QTemporaryDir dir;
        Open();
        const QString caption = Caption();
        // The path changes without a report. If showing the window again repeated the work of the
        // first show, the new folder would appear in the caption.
        form->PathDir->CurrentPath = Folder(dir);
        form->hide();
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        QCOMPARE(Caption(), caption);
    }

    // The context menu runs its popup event first; a test answers in place of the opened menu.
    void popupMenuSeam() {
        Open();
        QStringList order;
        QPoint where;
        QObject::connect(form->PopupMenu1, &TPopupMenu::OnPopup, [&] { order << "popup"; });
        // The hook refers to local variables, so it is taken out again right after the call,
        // before they go out of scope.
        SetPopupHook([&](TPopupMenu* menu, QPoint at) {
            QCOMPARE(menu, form->PopupMenu1);
            order << "open";
            where = at;
        });
        form->PopupMenu1->Popup(120, 140);
        SetPopupHook({});
        // The event has to come before the opening, so that a handler can still adjust the menu
        // that is about to appear.
        QCOMPARE(order, QStringList({"popup", "open"}));
        QCOMPARE(where, QPoint(120, 140));
    }

    void driveBoxShowsEachVolumeWithItsKind() {
        TDriveComboBox box;
        const std::vector<Volume> volumes = {
            {"/", "/dev/sda1", "ext4", "root", TDriveType::dtFixed},
            {"/media/cd", "/dev/sr0", "iso9660", "DISC", TDriveType::dtCDROM},
            {"/mnt/nfs", "server:/export", "nfs", "", TDriveType::dtNetwork},
            {"/run/ram", "tmpfs", "tmpfs", "", TDriveType::dtRAM},
            {"/media/usb", "/dev/sdb1", "vfat", "STICK", TDriveType::dtRemovable}};
        box.BuildList(volumes, "/mnt/nfs");
        QCOMPARE(box.count(), 5);
        for (int i = 0; i < 5; ++i) {
            QCOMPARE(box.itemText(i), VolumeText(volumes[size_t(i)]));
            QVERIFY(!box.itemIcon(i).isNull());
        }
        QCOMPARE(box.Drive(), std::string("/mnt/nfs"));
        QCOMPARE(box.currentIndex(), 2);
        // The spy is created after the list was built, so it counts only what follows.
        QSignalSpy changes(&box, &TDriveComboBox::OnChange);
        box.SetDrive("/");  // from the program: no change event
        QCOMPARE(changes.size(), 0);
        box.show();
        box.setFocus();
        // SetDrive left the box on its first row, so one step down reaches /media/cd, and a choice
        // by key does send the event.
        QTest::keyClick(&box, Qt::Key_Down);
        QCOMPARE(changes.size(), 1);
        QCOMPARE(box.Drive(), std::string("/media/cd"));
    }

    void escapingExceptionIsShownWithTheTitle() {
        Boxes boxes;
        QPushButton button;
        int after = 0;
        // Qt doesn't support exceptions passing through its signal delivery, so Bind has to stop
        // this one and turn it into a message box.
        Bind(&button, &QPushButton::clicked, &button, [] { throw Exception("壊れています"); });
        Bind(&button, &QPushButton::clicked, &button, [&] { ++after; });
        QTest::mouseClick(&button, Qt::LeftButton);
        // The caption is the application title that main() sets.
        QCOMPARE(boxes.captions, QStringList({"Zorvi"}));
        QCOMPARE(boxes.texts, QStringList({"壊れています"}));
        // The second handler still runs: a failure ends only the handler it happened in.
        QCOMPARE(after, 1);
    }
};

// Written out by hand because the tests need a TApplication with its title and a private settings
// folder. The objects are destroyed in reverse order: the test first, then the application, and
// the settings folder last.
int main(int argc, char** argv) {
    // Settings of a run of their own: the window opens as on a first run.
    QTemporaryDir config;
    // Has to be set before the application is created, so that nothing can look up the user's real
    // settings folder first.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    TApplication application(argc, argv);
    application.Title = QStringLiteral("Zorvi");
    TestMainWindow test;
    // The result is the number of failed tests, so the process returns 0 only when all of them
    // passed.
    return QTest::qExec(&test, argc, argv);
}
#include "tst_mainwindow.moc"
