#include "TForm1.h"

void TForm1::SetViewMode(TViewMode Mode) {
    StatusBar1->SetPanelText(0, QString());
    StatusBar1->SetPanelText(1, QString());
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
}

// The menus' opening handlers and the view commands land with their own change.
void TForm1::UpdatePopupChecks() {}
void TForm1::mnuFileClick(QObject*) {}
void TForm1::mnuEditClick(QObject*) {}
void TForm1::mnuDisplayClick(QObject*) {}
void TForm1::PopupMenu1Popup(QObject*) {}
void TForm1::mnuFileListClick(QObject*) {}
void TForm1::mnuPopFileListClick(QObject*) {}
void TForm1::mnuPicListClick(QObject*) {}
void TForm1::mnuPopPicListClick(QObject*) {}
void TForm1::mnuSelectClick(QObject*) {}
void TForm1::mnuPopSelectClick(QObject*) {}
void TForm1::mnuRepaintClick(QObject*) {}
void TForm1::FileListBox1MouseDown(QObject*, Qt::MouseButton, Qt::KeyboardModifiers, int, int) {}

void TForm1::mnuExitClick(QObject*) {
    close();
}
