/*
 * Switches the window between a grid, a single picture and a file list, one at a time. The menu
 * handlers go through SetViewMode, which records ViewMode and docks and shows the matching
 * control; those for the grid and the picture then call LayoutGrid or ShowSelectedPicture, which
 * run once the view is in place. Check marks are not touched by the switch: UpdatePopupChecks
 * derives them from ViewMode when its menu handlers run.
 */
#include <QAction>
#include <QApplication>

#include "TForm1.h"
#include "platform/Screen.h"

void TForm1::SetViewMode(TViewMode Mode) {
    StatusBar1->SetPanelText(0, QString());
    StatusBar1->SetPanelText(1, QString());
    // The keyboard stays with the views: the view shown takes the focus the hidden one had.
    const QWidget* focused = QApplication::focusWidget();
    // Asked before anything is hidden, because Qt takes the focus away from a widget that is
    // hidden.
    const bool viewHadFocus = focused && ViewArea->isAncestorOf(focused);
    // Everything is hidden first, so each case below only shows its own controls, whichever view
    // was up before.
    DrawGrid1->hide();
    FileListBox1->hide();
    ScrollBox1->hide();
    Image1->hide();
    ViewArea->Dock(nullptr);
    ViewMode = Mode;
    EnableNavButtons(-1);
    switch (Mode) {
        case vmPicList:
            ViewArea->Dock(DrawGrid1);
            DrawGrid1->show();
            break;
        case vmSelect:
            ViewArea->Dock(ScrollBox1);
            ScrollBox1->show();
            Image1->show();
            break;
        case vmFileList:
            ViewArea->Dock(FileListBox1);
            FileListBox1->show();
            break;
    }
    if (viewHadFocus) {
        // In the single picture view the scroll box takes the focus, not Image1.
        QWidget* shown = Mode == vmPicList  ? static_cast<QWidget*>(DrawGrid1)
                         : Mode == vmSelect ? static_cast<QWidget*>(ScrollBox1)
                                            : static_cast<QWidget*>(FileListBox1);
        shown->setFocus(Qt::OtherFocusReason);
    }
}

void TForm1::UpdatePopupChecks() {
    mnuPopPicList->setChecked(ViewMode == vmPicList);
    mnuPicList->setChecked(ViewMode == vmPicList);
    mnuPopSelect->setChecked(ViewMode == vmSelect);
    mnuSelect->setChecked(ViewMode == vmSelect);
    mnuPopFileList->setChecked(ViewMode == vmFileList);
    mnuFileList->setChecked(ViewMode == vmFileList);
    mnuPopPicSize->setEnabled(ViewMode == vmPicList);
    mnuPicSize->setEnabled(ViewMode == vmPicList);
    mnuPopFreeSize->setEnabled(ViewMode == vmSelect);
    mnuFreeSize->setEnabled(ViewMode == vmSelect);
    // Outside the single picture view the free size items keep their mark while disabled.
    if (ViewMode == vmSelect) {
        mnuPopFreeSize->setChecked(Image1->Stretch());
        mnuFreeSize->setChecked(Image1->Stretch());
    }
}

void TForm1::mnuFileClick(QObject*) {
    // A negative index means that no file is selected. The list's index counts in every view, even
    // while the list is hidden.
    mnuSaveAs->setEnabled(FileListBox1->ItemIndex() >= 0);
}

void TForm1::mnuEditClick(QObject*) {
    mnuCopy->setEnabled(FileListBox1->ItemIndex() >= 0);
    mnuDirectMode->setChecked(DirectMode);
}

void TForm1::mnuDisplayClick(QObject*) {
    UpdatePopupChecks();
}
void TForm1::PopupMenu1Popup(QObject*) {
    UpdatePopupChecks();
}

void TForm1::mnuFileListClick(QObject*) {
    SetViewMode(vmFileList);
}
void TForm1::mnuPopFileListClick(QObject* Sender) {
    mnuFileListClick(Sender);
}

void TForm1::mnuPicListClick(QObject*) {
    SetViewMode(vmPicList);
    LayoutGrid(true);
}
void TForm1::mnuPopPicListClick(QObject* Sender) {
    mnuPicListClick(Sender);
}

void TForm1::mnuSelectClick(QObject*) {
    SetViewMode(vmSelect);
    ShowSelectedPicture();
}
void TForm1::mnuPopSelectClick(QObject* Sender) {
    mnuSelectClick(Sender);
}

void TForm1::mnuRepaintClick(QObject*) {
    if (ViewMode == vmPicList)
        DrawGrid1->Repaint();
    else if (ViewMode == vmSelect)
        Image1->Repaint();
}

void TForm1::FileListBox1MouseDown(QObject*, Qt::MouseButton Button, Qt::KeyboardModifiers, int,
                                   int) {
    // The menu needs a selected entry. It opens at the screen's cursor position, so the event's
    // own coordinates are ignored.
    if (Button != Qt::RightButton || FileListBox1->ItemIndex() < 0) return;
    QPoint pos;
    if (!GetCursorPos(pos)) return;
    PopupMenu1->Popup(pos.x(), pos.y());
}

void TForm1::mnuExitClick(QObject*) {
    close();
}
