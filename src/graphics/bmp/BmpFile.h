#pragma once

#include <QByteArray>
#include <QImage>

// Decodes a whole .bmp file: its file header (or the first bitmap of an OS/2 bitmap array), the
// bitmap header, then the pixels. 32-bit pixels without an alpha mask are opaque, as Windows
// shows them; so are pixels whose alpha mask reads 0 everywhere. Throws EInvalidGraphic.
QImage DecodeBmpFile(const QByteArray& bytes);
