#include "TForm1.h"

// Copy lands with its own change.
void TForm1::mnuCopyClick(QObject*) {}
