/*
 * Opens the cell size and about dialogs; both size menu items share one path.
 */
#include "TForm1.h"
#include "dialogs/TAboutForm.h"
#include "dialogs/TSizeForm.h"

void TForm1::EditCellSize() {
    int cx = CellCX;
    int cy = CellCY;
    // cx and cy are copies, so a cancelled dialog leaves the form's cell size unchanged.
    if (!TSizeForm::Execute(this, cx, cy)) return;
    CellCX = cx;
    CellCY = cy;
    DrawGrid1->SetDefaultColWidth(CellCX);
    DrawGrid1->SetDefaultRowHeight(CellCY);
    LayoutGrid(true);
}

void TForm1::mnuPicSizeClick(QObject*) {
    EditCellSize();
}
void TForm1::mnuPopPicSizeClick(QObject*) {
    EditCellSize();
}
void TForm1::mnuAboutClick(QObject*) {
    TAboutForm::Execute(this);
}
