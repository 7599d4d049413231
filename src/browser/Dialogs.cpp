#include "TForm1.h"

// The cell size dialog and the about box land with their own change.
void TForm1::EditCellSize() {}
void TForm1::mnuPicSizeClick(QObject*) {}
void TForm1::mnuPopPicSizeClick(QObject*) {}
void TForm1::mnuAboutClick(QObject*) {}
