/*
 * Turns the designed form into the running window: the controls are built and their pointers
 * copied into the form's members, the designed geometry is scaled to the screen, and the controls'
 * events are tied to the form's handlers. BuildControls has to come before BindHandlers, which
 * dereferences those members. Scaling is the last step of building and also widens the filter box.
 */
#include <QApplication>
#include <QIcon>
#include <QMenuBar>
#include <QScrollArea>
#include <QToolButton>
#include <algorithm>

#include "NavGlyphs.h"
#include "TForm1.h"
#include "platform/Handler.h"
#include "platform/Scaling.h"
#include "platform/TComboBox.h"
#include "platform/TPopupMenu.h"
#include "ui_MainForm.h"

// The rest of the form reaches the controls through the members filled here, so a control added to
// the form description also needs its line below.
void TForm1::BuildControls() {
    // The resources live in a static library: pull them in by name.
    Q_INIT_RESOURCE(zorvi);
    // ui only carries pointers and may end with this method: the widgets themselves are children
    // of the window and live as long as it does.
    Ui::MainForm ui;
    ui.setupUi(this);
    Panel1 = ui.Panel1;
    DriveBox = ui.DriveBox;
    FilterBox = ui.FilterBox;
    StatusBar1 = ui.StatusBar1;
    Pan = ui.Pan;
    PathDir = ui.PathDir;
    Splitter1 = ui.Splitter1;
    DrawGrid1 = ui.DrawGrid1;
    FileListBox1 = ui.FileListBox1;
    Menu1 = ui.Menu1;
    mnuFile = ui.mnuFile;
    mnuSaveAs = ui.mnuSaveAs;
    mnuBar1 = ui.mnuBar1;
    mnuExit = ui.mnuExit;
    mnuEdit = ui.mnuEdit;
    mnuCopy = ui.mnuCopy;
    mnuDisplay = ui.mnuDisplay;
    mnuFileList = ui.mnuFileList;
    mnuPicList = ui.mnuPicList;
    mnuSelect = ui.mnuSelect;
    mnuHelp = ui.mnuHelp;
    mnuAbout = ui.mnuAbout;
    ScrollBox1 = ui.ScrollBox1;
    Image1 = ui.Image1;
    SaveDialog1 = std::make_unique<TSavePictureDialog>(this);
    // Labels and patterns alternate between the bars, seven pairs in all; the first pattern joins
    // the six extensions with semicolons. An entry added here needs both halves, or the pairs
    // after it shift.
    SaveDialog1->Filter = QStringLiteral(
        "すべてのファイル "
        "(*.jpg;*.jpeg;*.bmp;*.ico;*.emf;*.wmf)|*.jpg;*.jpeg;*.bmp;*.ico;*.emf;*.wmf|"
        "JPEG イメージファイル (*.jpg)|*.jpg|JPEG イメージファイル (*.jpeg)|*.jpeg|"
        "ビットマップ (*.bmp)|*.bmp|アイコン (*.ico)|*.ico|エンハンス メタファイル (*.emf)|*.emf|"
        "メタファイル (*.wmf)|*.wmf");
    mnuBar31 = ui.mnuBar31;
    mnuPicSize = ui.mnuPicSize;
    mnuFreeSize = ui.mnuFreeSize;
    mnuBar21 = ui.mnuBar21;
    mnuDirectMode = ui.mnuDirectMode;
    mnuPopFileList = ui.mnuPopFileList;
    mnuPopPicList = ui.mnuPopPicList;
    mnuPopSelect = ui.mnuPopSelect;
    mnuPopBar10 = ui.mnuPopBar10;
    mnuPopPicSize = ui.mnuPopPicSize;
    mnuPopFreeSize = ui.mnuPopFreeSize;
    mnuBar32 = ui.mnuBar32;
    mnuRepaint = ui.mnuRepaint;
    BtnFirst = ui.BtnFirst;
    BtnBack = ui.BtnBack;
    BtnNext = ui.BtnNext;
    BtnLast = ui.BtnLast;
    ViewArea = ui.ViewArea;
    Image1->hide();  // the scroll box shows what it is given
    for (QAction* bar : {mnuBar1, mnuBar21, mnuBar31, mnuBar32, mnuPopBar10})
        bar->setSeparator(true);

    // This menu is made in code, from actions the form description supplies; mnuPopBar10 was
    // already turned into a separator by the loop above.
    PopupMenu1 = new TPopupMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    PopupMenu1->addActions(
        {mnuPopFileList, mnuPopPicList, mnuPopSelect, mnuPopBar10, mnuPopPicSize, mnuPopFreeSize});

    BtnFirst->setIcon(NavGlyphIcon(TNavGlyph::First));
    BtnBack->setIcon(NavGlyphIcon(TNavGlyph::Back));
    BtnNext->setIcon(NavGlyphIcon(TNavGlyph::Next));
    BtnLast->setIcon(NavGlyphIcon(TNavGlyph::Last));

    // One icon holds both sizes, so that a 16 or a 32 pixel request is met without resampling.
    QIcon icon;
    icon.addFile(QStringLiteral(":/icons/zorvi-16.png"), QSize(16, 16));
    icon.addFile(QStringLiteral(":/icons/zorvi-32.png"), QSize(32, 32));
    setWindowIcon(icon);

    // The client panel and the tree take the window colour; the tool bar the button face.
    Pan->setBackgroundRole(QPalette::Base);
    // When the window changes width, the right pane takes the difference and the tree keeps its
    // width. The tree can be dragged shut, the right pane cannot.
    Splitter1->setStretchFactor(0, 0);
    Splitter1->setStretchFactor(1, 1);
    Splitter1->setCollapsible(0, true);
    Splitter1->setCollapsible(1, false);
    // Last, because it reads the designed geometry through the members assigned above.
    ApplyScaling();
}

// Works on the designed sizes and must run only once: the controls' geometry is read, scaled and
// written back, so a second run would scale it again.
void TForm1::ApplyScaling() {
    const Scaling s = Scaling::ForScreen(this);
    // Children without a font of their own inherit this one, so the status bar is given its font
    // explicitly right after.
    setFont(s.WindowFont());
    // The status bar keeps the system's font.
    StatusBar1->setFont(QApplication::font(StatusBar1));

    // Left and top are scaled, and so are the right and bottom edges.
    const auto scaled = [&s](const QRect& r) {
        // Edges are scaled rather than widths, so controls that touch in the design still touch
        // after rounding. QRect's second corner is inclusive, hence the - 1: left 10 and width 20
        // at a factor of 1.5 give an edge at 45, a corner at 44 and a width of 30.
        return QRect(QPoint(s.Scale(r.left()), s.Scale(r.top())),
                     QPoint(s.Scale(r.left() + r.width()) - 1, s.Scale(r.top() + r.height()) - 1));
    };
    for (QWidget* control :
         std::initializer_list<QWidget*>{BtnFirst, BtnBack, BtnNext, BtnLast, DriveBox, FilterBox,
                                         DrawGrid1, FileListBox1, ScrollBox1, Image1})
        control->setGeometry(scaled(control->geometry()));
    // After the loop, since it compares the needed width with the scaled one and shifts buttons
    // that already have their scaled places.
    WidenFilterBox();
    Panel1->setFixedHeight(s.Scale(32));
    // The designed height cuts the descenders of the system's status bar font at 96 dpi.
    StatusBar1->setFixedHeight(std::max(s.Scale(25), StatusBar1->HeightNeeded()));
    StatusBar1->SetPanelWidth(s.Scale(300));
    StatusBar1->Progress()->setFixedWidth(s.Scale(160));
    Splitter1->setHandleWidth(s.Scale(7));
    // Both panes are differences of scaled edges, like the controls above. At a factor of 1 the
    // tree gets 161 - 1 = 160 and the right pane 460 - 1 - 160 - 7 = 292, the 7 being the
    // splitter's handle.
    const int treeWidth = s.Scale(1 + 160) - s.Scale(1);
    Splitter1->setSizes({treeWidth, s.Scale(461 - 1) - s.Scale(1) - treeWidth - s.Scale(7)});

    // The designed client area (461 x 272) lies below the menu bar.
    resize(s.Scale(461), s.Scale(272) + Menu1->sizeHint().height());
    // The position is in plain pixels and, unlike the sizes, not scaled.
    move(116, 111);
}

void TForm1::WidenFilterBox() {
    // The designed width cuts "ﾋﾞｯﾄﾏｯﾌﾟ (*.bmp)" short in the Japanese face: the box takes the
    // width its widest type needs, and the buttons right of it move along.
    auto* box = qobject_cast<TComboBox*>(FilterBox);
    // The item width is only known to TComboBox; with another kind of box the designed width
    // stays.
    if (!box) return;
    const int grow = box->WidthForItems() - box->width();
    // The box only ever grows: 100 wide with 120 needed moves all four buttons 20 to the right,
    // while 90 needed changes nothing.
    if (grow <= 0) return;
    box->resize(box->width() + grow, box->height());
    for (QToolButton* button : {BtnFirst, BtnBack, BtnNext, BtnLast})
        button->move(button->x() + grow, button->y());
}

// Handlers are attached in two ways: the On... members assigned here hold a callback whose body is
// wrapped in Guard, and signals are connected through Bind. Either way the control is passed on as
// the sender, which DriveBoxChange checks before it acts.
void TForm1::BindHandlers() {
    DrawGrid1->OnDrawCell = [this](int col, int row, const QRect& rect, QPainter& canvas) {
        Guard([&] { DrawGrid1DrawCell(DrawGrid1, col, row, rect, canvas); });
    };
    DrawGrid1->OnSelectCell = [this](int col, int row, bool& canSelect) {
        Guard([&] { DrawGrid1SelectCell(DrawGrid1, col, row, canSelect); });
    };
    DrawGrid1->OnMouseDown = [this](Qt::MouseButton button, Qt::KeyboardModifiers shift, int x,
                                    int y) {
        Guard([&] { DrawGrid1MouseDown(DrawGrid1, button, shift, x, y); });
    };
    DrawGrid1->OnStartDrag = [this](int col, int row) {
        // Declared outside the guarded call so that the result can be returned from the callback;
        // it stays null when the cell has no file.
        QMimeData* data = nullptr;
        Guard([&] { data = DrawGrid1StartDrag(DrawGrid1, col, row); });
        return data;
    };
    Image1->OnMouseDown = [this](Qt::MouseButton button, Qt::KeyboardModifiers shift, int x,
                                 int y) {
        Guard([&] { Image1MouseDown(Image1, button, shift, x, y); });
    };
    ScrollBox1->OnKeyDown = [this](int key, Qt::KeyboardModifiers shift, bool& handled) {
        Guard([&] { ScrollBox1KeyDown(ScrollBox1, key, shift, handled); });
    };
    Bind(DriveBox, &TDriveComboBox::OnChange, this, [this] { DriveBoxChange(DriveBox); });
    // activated is raised by the user's choice, also when the entry already shown is picked again,
    // which then refreshes the folder.
    Bind(FilterBox, &QComboBox::activated, this, [this] { FilterBoxChange(FilterBox); });
    Bind(BtnFirst, &QToolButton::clicked, this, [this] { BtnFirstClick(BtnFirst); });
    Bind(BtnBack, &QToolButton::clicked, this, [this] { BtnBackClick(BtnBack); });
    Bind(BtnNext, &QToolButton::clicked, this, [this] { BtnNextClick(BtnNext); });
    Bind(BtnLast, &QToolButton::clicked, this, [this] { BtnLastClick(BtnLast); });
    Bind(Splitter1, &TSplitter::OnCanResize, this,
         [this](int& newSize, bool& accept) { Splitter1CanResize(Splitter1, newSize, accept); });
    Bind(Splitter1, &TSplitter::OnMoved, this, [this] { Splitter1Moved(Splitter1); });
    Bind(PathDir, &ZTreeDir::OnChange, this,
         [this](QTreeWidgetItem* node) { PathDirChange(PathDir, node); });
    Bind(FileListBox1, &TFileListBox::OnMouseDown, this,
         [this](Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y) {
             FileListBox1MouseDown(FileListBox1, button, shift, x, y);
         });
    Bind(PopupMenu1, &TPopupMenu::OnPopup, this, [this] { PopupMenu1Popup(PopupMenu1); });

    // A menu of the bar raises its click event each time it opens.
    Bind(mnuFile, &QMenu::aboutToShow, this, [this] { mnuFileClick(mnuFile); });
    Bind(mnuEdit, &QMenu::aboutToShow, this, [this] { mnuEditClick(mnuEdit); });
    Bind(mnuDisplay, &QMenu::aboutToShow, this, [this] { mnuDisplayClick(mnuDisplay); });

    // The connected lambda copies the form, the item and the handler, so it stays valid after this
    // local helper is gone. The item becomes the handler's sender, and the checked state of
    // triggered is dropped.
    const auto click = [this](QAction* item, void (TForm1::*handler)(QObject*)) {
        Bind(item, &QAction::triggered, this, [this, item, handler] { (this->*handler)(item); });
    };
    click(mnuSaveAs, &TForm1::mnuSaveAsClick);
    click(mnuExit, &TForm1::mnuExitClick);
    click(mnuCopy, &TForm1::mnuCopyClick);
    click(mnuDirectMode, &TForm1::mnuDirectModeClick);
    click(mnuFileList, &TForm1::mnuFileListClick);
    click(mnuPicList, &TForm1::mnuPicListClick);
    click(mnuSelect, &TForm1::mnuSelectClick);
    click(mnuRepaint, &TForm1::mnuRepaintClick);
    click(mnuPicSize, &TForm1::mnuPicSizeClick);
    click(mnuFreeSize, &TForm1::mnuFreeSizeClick);
    click(mnuAbout, &TForm1::mnuAboutClick);
    // The popup's items are separate actions with handlers of their own; mnuPopPicSizeClick, for
    // one, ends in the same EditCellSize as its counterpart in the menu bar.
    click(mnuPopFileList, &TForm1::mnuPopFileListClick);
    click(mnuPopPicList, &TForm1::mnuPopPicListClick);
    click(mnuPopSelect, &TForm1::mnuPopSelectClick);
    click(mnuPopPicSize, &TForm1::mnuPopPicSizeClick);
    click(mnuPopFreeSize, &TForm1::mnuPopFreeSizeClick);
}
