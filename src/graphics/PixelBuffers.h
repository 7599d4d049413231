#pragma once

#include <QImage>

// Memory for decoded pictures.
namespace PixelBuffers {

// A width x height image of format; a null image when there is no memory for it. Its pixels are
// not cleared. A big one is offered huge pages (AdviseHugePages).
QImage NewImage(int width, int height, QImage::Format format);

}  // namespace PixelBuffers
