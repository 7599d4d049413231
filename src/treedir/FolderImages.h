#pragma once

#include <QPixmap>

// The tree's two 16 x 16 folder pictures, drawn from pixel tables on fuchsia, the mask colour:
// "MSCLOSE" (index 0) for a folder shown normally, "MSOPEN" (index 1) for the selected one.
QPixmap FolderClosedPicture();
QPixmap FolderOpenPicture();
