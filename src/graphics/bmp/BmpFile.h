#pragma once

#include <QByteArray>
#include <QImage>

// Decodes a whole .bmp file: its file header (or the first bitmap of an OS/2 bitmap array), the
// bitmap header, then the pixels. 32-bit pixels without an alpha mask are opaque, as Windows
// shows them; so are pixels whose alpha mask reads 0 everywhere. Throws EInvalidGraphic.
QImage DecodeBmpFile(const QByteArray& bytes);

// The picture reduced to fit side × side (aspect kept), made straight from the stored rows for
// plain and bit-field pixels, with fullSize set to the picture's own size. A null image when the
// picture fits already or its pixels take a full decode (run-length, embedded). Throws
// EInvalidGraphic wherever DecodeBmpFile would.
QImage DecodeBmpReduced(const QByteArray& bytes, int side, QSize& fullSize);

// The picture's size from its headers alone. Throws EInvalidGraphic where the headers are damaged.
QSize ReadBmpSize(const QByteArray& bytes);
