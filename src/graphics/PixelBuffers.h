#pragma once

#include <QImage>

// Memory for decoded pictures. On virtual machines the first write to fresh memory can cost
// more than decoding into it (a 12-megapixel picture: about 170 ms of faults against 40 ms of
// decoding on one host), so big buffers are laid on huge page boundaries and asked for the kind
// of page that has proved cheaper (FreshPageChooser): transparent huge pages, which take one
// fault each, or small pages faulted in one call. A host can still make those faults slow, so
// the buffer of the next big picture of the same size is made and written in the background.
namespace PixelBuffers {

// A width x height image of format; a null image when there is no memory for it. Its pixels are
// not cleared.
QImage NewImage(int width, int height, QImage::Format format);

}  // namespace PixelBuffers
