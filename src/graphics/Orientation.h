#pragma once

#include <QImage>
#include <QSize>

// Pictures turned upright by a TIFF/EXIF orientation (1 as stored ... 8; see ExifOrientation).

// Whether the orientation swaps the picture's width and height (5 to 8).
inline bool SwapsSides(int orientation) {
    return orientation >= 5 && orientation <= 8;
}

// The size of a picture of the stored size once turned upright.
inline QSize UprightSize(QSize stored, int orientation) {
    return SwapsSides(orientation) ? stored.transposed() : stored;
}

// The stored picture turned upright, in one pass over its pixels (32-bit formats; others are
// converted to RGB32 first). Orientation 1, or anything outside 1..8, gives the image itself.
// A null image when there is no memory for the result.
QImage Upright(const QImage& stored, int orientation);
