#pragma once

#include <QImage>
#include <QSize>

// Reduces an image to size by area averaging (each pixel of the result is the mean of the part
// of the image it covers), wholly on the calling thread. QImage::scaled with smooth
// transformation makes the same kind of result but hands an image of more than 128 K pixels to
// Qt's global thread pool and waits for it: on load threads that already keep every core busy,
// that hand-over costs more than the scaling itself. Images in other formats than RGB32 and
// premultiplied ARGB32, and sizes larger than the image on either side, go to QImage::scaled.
QImage ScaleDown(const QImage& image, QSize size);
