#include "TForm1.h"

// The thumbnail grid lands with its own change; until then these do nothing.
void TForm1::ApplyCellSize() {}

void TForm1::LayoutGrid(bool) {}

void TForm1::FormResize(QObject*) {
    LayoutGrid(true);
}

void TForm1::Splitter1CanResize(QObject*, int&, bool&) {}
