/*
 * Allocates pixel memory for decoding and advises huge pages only once an allocation has
 * succeeded; non-positive sides give a null image.
 */
#include "PixelBuffers.h"

#include "FileIO.h"

namespace PixelBuffers {

QImage NewImage(int width, int height, QImage::Format format) {
    if (width <= 0 || height <= 0) return QImage();
    QImage image(width, height, format);
    if (!image.isNull()) AdviseHugePages(image.bits(), static_cast<size_t>(image.sizeInBytes()));
    return image;
}

}  // namespace PixelBuffers
