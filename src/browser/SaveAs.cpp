#include "TForm1.h"

// Save As lands with its own change.
void TForm1::mnuSaveAsClick(QObject*) {}
