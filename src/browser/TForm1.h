#pragma once

#include <QMainWindow>
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "graphics/TPicture.h"
#include "loading/PictureLoader.h"
#include "loading/ReadAhead.h"
#include "platform/TDockArea.h"
#include "platform/TDrawGrid.h"
#include "platform/TDriveComboBox.h"
#include "platform/TFileListBox.h"
#include "platform/TImage.h"
#include "platform/TPopupMenu.h"
#include "platform/TSavePictureDialog.h"
#include "platform/TScrollBox.h"
#include "platform/TSplitter.h"
#include "platform/TStatusBar.h"
#include "treedir/ZTreeDir.h"

class QAction;
class QComboBox;
class QDragEnterEvent;
class QDragMoveEvent;
class QDropEvent;
class QFrame;
class QMenu;
class QMenuBar;
class QMimeData;
class QPainter;
class QToolButton;
class QTreeWidgetItem;

enum TViewMode : std::uint8_t { vmPicList = 0, vmSelect = 1, vmFileList = 2 };

// How opening a path handed over by the desktop (command line, drop) went.
enum class TOpenResult : std::uint8_t { Opened, Missing, NotPicture, Unreadable };

// Room a grid or image leaves for a vertical scroll bar and the control's border; set once by
// the main window's constructor.
extern int ScrollMargin;
// The file masks of the picture types, in the order of the items of the type box.
extern const std::array<QString, 5> FilterMasks;

// The main window. Its controls come from the layout (resources/MainForm.ui); its operations live
// in one file per concern: lifecycle, layout, listing, grid, views, single picture, save, copy,
// settings.
class TForm1 : public QMainWindow {
    Q_OBJECT
  public:
    explicit TForm1(QWidget* Owner = nullptr);
    ~TForm1() override;

    QFrame* Panel1 = nullptr;
    TDriveComboBox* DriveBox = nullptr;
    QComboBox* FilterBox = nullptr;
    TStatusBar* StatusBar1 = nullptr;
    QFrame* Pan = nullptr;
    ZTreeDir* PathDir = nullptr;
    TSplitter* Splitter1 = nullptr;
    TDrawGrid* DrawGrid1 = nullptr;
    TFileListBox* FileListBox1 = nullptr;
    QMenuBar* Menu1 = nullptr;
    QMenu* mnuFile = nullptr;
    QAction* mnuSaveAs = nullptr;
    QAction* mnuBar1 = nullptr;
    QAction* mnuExit = nullptr;
    QMenu* mnuEdit = nullptr;
    QAction* mnuCopy = nullptr;
    QMenu* mnuDisplay = nullptr;
    QAction* mnuFileList = nullptr;
    QAction* mnuPicList = nullptr;
    QAction* mnuSelect = nullptr;
    QMenu* mnuHelp = nullptr;
    QAction* mnuAbout = nullptr;
    TScrollBox* ScrollBox1 = nullptr;
    TImage* Image1 = nullptr;
    QAction* mnuBar31 = nullptr;
    QAction* mnuPicSize = nullptr;
    QAction* mnuFreeSize = nullptr;
    QAction* mnuBar21 = nullptr;
    QAction* mnuDirectMode = nullptr;
    std::unique_ptr<TSavePictureDialog> SaveDialog1;
    TPopupMenu* PopupMenu1 = nullptr;
    QAction* mnuPopFileList = nullptr;
    QAction* mnuPopPicList = nullptr;
    QAction* mnuPopSelect = nullptr;
    QAction* mnuPopBar10 = nullptr;
    QAction* mnuPopPicSize = nullptr;
    QAction* mnuPopFreeSize = nullptr;
    QAction* mnuBar32 = nullptr;
    QAction* mnuRepaint = nullptr;
    QToolButton* BtnFirst = nullptr;
    QToolButton* BtnBack = nullptr;
    QToolButton* BtnNext = nullptr;
    QToolButton* BtnLast = nullptr;
    // Where the view controls wait, right of the splitter; the chosen view is docked to fill it.
    TDockArea* ViewArea = nullptr;

    bool FirstShown = false;
    bool RepaintPending = false;
    int FilterIndex = 0;
    int CellCX = 64;
    int CellCY = 64;
    TViewMode ViewMode = vmPicList;
    bool DirectMode = false;
    // Index-aligned with the file list; an empty position is a file without picture, or one
    // whose picture has not arrived yet while the folder loads.
    std::vector<std::unique_ptr<TPicture>> Pictures;
    // Loads the folder's pictures in the background, the visible cells first.
    PictureLoader loader;
    // Decodes the picture the single picture view is likely to show next, in the background.
    ReadAhead readAhead;
    // The way the single picture view last stepped: 1 towards the end of the list, -1 back.
    int stepDirection = 1;

    // A folder or picture file the first show opens instead of the drive's root: an absolute
    // path, as bytes; "" for none.
    std::string StartPath;

    // Lifecycle.
    void FormCreate(QObject* Sender);
    void FormShow(QObject* Sender);
    void FormDestroy(QObject* Sender);

    // Folder listing and the picture list.
    void RefreshFolder();
    void LoadPictures();
    void ClearPictures();
    std::string GetFilePath(int i) const;
    // The loaded picture of file i, or null (beyond the list, not arrived yet, or failed).
    const TPicture* PictureAt(int i) const;
    // The picture of file i for a command: as PictureAt, but one that has not arrived yet is
    // loaded first.
    const TPicture* PictureFor(int i);
    // As PictureFor, with the file's bytes: a picture whose bytes were left in its file is read
    // from it now and takes its place. Null when the file cannot be read or has changed.
    const TPicture* LoadedPictureFor(int i);
    // The picture a command on the selected file works on: from the picture list, with its
    // bytes, or read into loaded from its file for this one use in direct mode. Null when there
    // is none; unreadable, when given, is set when its bytes could not be read (the file changed
    // since its cell was drawn, or is gone).
    const TPicture* SelectedPicture(TPicture& loaded, bool* unreadable = nullptr);
    // Has the cell of file i drawn again from the file when it changed since it was drawn.
    void ReadThumbnailAgain(int i);
    // Repaints the cell of file i when it is in view.
    void UpdateCell(size_t i);
    // Whether the folder's pictures are still arriving.
    bool Loading() const { return loader.Running(); }
    // Asks the loader for the cells in view first.
    void PreferVisibleCells();
    // The size a cell's picture is drawn at, which renditions are made to cover.
    QSize CellNeed() const;
    // Starts loading paths into Pictures in the background, renditions made for the cells.
    void StartLoad(std::vector<PictureLoader::Source> sources);
    // Has the pictures' renditions made again when the cells have grown beyond them.
    void MatchRenditionsToCells();
    void PictureArrived(size_t i, std::unique_ptr<TPicture> picture);
    // Places picture at position i of Pictures and keeps the pictures within the budget; with
    // keep, that picture keeps its bytes whatever its place (a command is about to use them).
    void SetPicture(size_t i, std::unique_ptr<TPicture> picture, bool keep = false);
    void KeepWithinBudget(size_t kept);
    // The bytes the listed pictures keep (files' bytes and renditions).
    uint64_t keptBytes = 0;
    void LoadFinished(size_t cut);
    // Reads the bytes of the pictures that have none, nearest the selection first, within the
    // budget.
    void ReadPictureBytes();
    void BytesArrived(size_t i, const TGraphic* from, std::unique_ptr<TPicture> picture);
    // Whether the pictures' bytes are still being read.
    bool ReadingBytes() const { return loader.ReadingBytes(); }
    void PathDirChange(QObject* Sender, QTreeWidgetItem* Node);
    void FilterBoxChange(QObject* Sender);
    void DriveBoxChange(QObject* Sender);
    void mnuDirectModeClick(QObject* Sender);

    // Opening what the desktop hands over (an absolute path): a folder in the picture list, with
    // volume, tree and folder as if chosen; a picture file in its folder, selected and shown in
    // the single picture view, the type box on a type that lists it. A path that cannot be
    // opened changes nothing.
    TOpenResult OpenPath(const std::string& path);
    // Why path was not opened, for the user.
    static QString OpenFailureText(TOpenResult result);

    // Thumbnail grid.
    void LayoutGrid(bool Force);
    void FormResize(QObject* Sender);
    void Splitter1CanResize(QObject* Sender, int& NewSize, bool& Accept);
    void Splitter1Moved(QObject* Sender);
    void DrawGrid1DrawCell(QObject* Sender, int ACol, int ARow, const QRect& Rect,
                           QPainter& Canvas);
    void DrawGrid1SelectCell(QObject* Sender, int ACol, int ARow, bool& CanSelect);
    void DrawGrid1MouseDown(QObject* Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift,
                            int X, int Y);
    // What a cell dragged out carries: its file (null for a cell without one).
    QMimeData* DrawGrid1StartDrag(QObject* Sender, int ACol, int ARow);

    // View modes and menus.
    void SetViewMode(TViewMode Mode);
    void UpdatePopupChecks();
    void mnuFileClick(QObject* Sender);
    void mnuEditClick(QObject* Sender);
    void mnuDisplayClick(QObject* Sender);
    void PopupMenu1Popup(QObject* Sender);
    void mnuFileListClick(QObject* Sender);
    void mnuPopFileListClick(QObject* Sender);
    void mnuPicListClick(QObject* Sender);
    void mnuPopPicListClick(QObject* Sender);
    void mnuSelectClick(QObject* Sender);
    void mnuPopSelectClick(QObject* Sender);
    void mnuRepaintClick(QObject* Sender);
    void mnuExitClick(QObject* Sender);
    void FileListBox1MouseDown(QObject* Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift,
                               int X, int Y);

    // Single picture view and navigation.
    void EnableNavButtons(int Code);
    void ShowSelectedPicture();
    bool FitImage(bool Natural);
    void MoveSelection(int Code);
    void Image1MouseDown(QObject* Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift,
                         int X, int Y);
    void BtnFirstClick(QObject* Sender);
    void BtnBackClick(QObject* Sender);
    void BtnNextClick(QObject* Sender);
    void BtnLastClick(QObject* Sender);
    // Left/Right, PageUp/PageDown and Home/End step like Back, Next, First and Last, while the
    // button is enabled.
    void ScrollBox1KeyDown(QObject* Sender, int Key, Qt::KeyboardModifiers Shift, bool& Handled);
    void mnuFreeSizeClick(QObject* Sender);
    void mnuPopFreeSizeClick(QObject* Sender);
    // Has the full pixels of the picture after the shown one (in the way of the last step)
    // decoded in the background, so that the step to it finds them ready.
    void ReadNextPictureAhead();

    // Save As, Copy.
    void mnuSaveAsClick(QObject* Sender);
    void mnuCopyClick(QObject* Sender);
    // -1 when either name is too short to judge, 0 for the same type, 1 for different types.
    int CompareFileTypes(const std::string& Source, const std::string& Target) const;

    // Settings.
    void ReadSettings();
    void WriteSettings();
    // Gives the window the outer bounds (frame included) and keeps them once the window manager
    // has framed it.
    void SetOuterBounds(const QRect& outer);

    // Dialogs.
    void EditCellSize();
    void mnuPicSizeClick(QObject* Sender);
    void mnuPopPicSizeClick(QObject* Sender);
    void mnuAboutClick(QObject* Sender);

  protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // A file or folder dropped on the window opens as from the command line.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

  private:
    // The outer bounds asked for before the window had its frame; applied again once it has.
    QRect pendingBounds_;
    QMargins seenFrame_;
    int framePolls_ = 0;
    void KeepOuterBounds();

    void BuildControls();
    void ApplyScaling();
    void WidenFilterBox();
    void BindHandlers();
};

// The one main window.
extern TForm1* Form1;
