#include "Orientation.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "PixelBuffers.h"

namespace {

// Where the upright picture's pixel (x, y) lies in the stored one: at
// origin + x * stepX + y * stepY, in pixels (a step of a row is the stored row's length).
struct Mapping {
    ptrdiff_t origin;
    ptrdiff_t stepX;
    ptrdiff_t stepY;
};

Mapping MappingFor(int orientation, ptrdiff_t width, ptrdiff_t height, ptrdiff_t row) {
    const ptrdiff_t lastX = width - 1, lastY = height - 1;
    switch (orientation) {
        case 2:  // mirrored left to right
            return {lastX, -1, row};
        case 3:  // half turn
            return {lastY * row + lastX, -1, -row};
        case 4:  // flipped top to bottom
            return {lastY * row, 1, -row};
        case 5:  // transposed: stored rows are the columns, left to right
            return {0, row, 1};
        case 6:  // turned a quarter clockwise: the stored top row is the right column
            return {lastY * row, -row, 1};
        case 7:  // transverse
            return {lastY * row + lastX, -row, -1};
        case 8:  // turned a quarter anticlockwise: the stored top row is the left column
            return {lastX, row, -1};
        default:
            return {0, 1, row};
    }
}

}  // namespace

QImage Upright(const QImage& stored, int orientation) {
    if (orientation < 2 || orientation > 8 || stored.isNull()) return stored;
    QImage source = stored;
    if (source.depth() != 32) source = source.convertToFormat(QImage::Format_RGB32);
    if (source.isNull()) return QImage();
    const QSize size = UprightSize(source.size(), orientation);
    QImage out = PixelBuffers::NewImage(size.width(), size.height(), source.format());
    if (out.isNull()) return QImage();
    const ptrdiff_t row = source.bytesPerLine() / 4;
    const Mapping m = MappingFor(orientation, source.width(), source.height(), row);
    const uint32_t* from = reinterpret_cast<const uint32_t*>(source.constBits()) + m.origin;
    uchar* const outBits = out.bits();
    const qsizetype outRow = out.bytesPerLine();
    // In tiles, so that a quarter turn reads the stored rows a tile's width at a time instead of
    // one pixel from each row for every row written.
    constexpr int kTile = 64;
    for (int y0 = 0; y0 < size.height(); y0 += kTile) {
        const int y1 = std::min(size.height(), y0 + kTile);
        for (int x0 = 0; x0 < size.width(); x0 += kTile) {
            const int x1 = std::min(size.width(), x0 + kTile);
            for (int y = y0; y < y1; ++y) {
                uint32_t* to = reinterpret_cast<uint32_t*>(outBits + y * outRow);
                const uint32_t* p = from + y * m.stepY + x0 * m.stepX;
                for (int x = x0; x < x1; ++x, p += m.stepX) to[x] = *p;
            }
        }
    }
    return out;
}
