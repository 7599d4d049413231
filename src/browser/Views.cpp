#include "TForm1.h"

// The view switch and the menus' opening handlers land with their own change.
void TForm1::SetViewMode(TViewMode) {}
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
