#include "TForm1.h"

// The settings land with their own change: the window keeps its designed bounds and defaults.
void TForm1::ReadSettings() {}
void TForm1::WriteSettings() {}
