/*
 * Turns one icon entry into an ARGB32 image. PNG data goes to the embedded-image decoder; a bitmap
 * is decoded as a DIB, and its transparency comes from its own alpha or else from the mask stored
 * after the colour rows. The entry must have been through ReadIconEntryHeader, which sets the kind
 * and size used here.
 */
#include "IconImage.h"

#include "../Exception.h"
#include "../bmp/DibDecoder.h"
#include "../bmp/DibEmbedded.h"
#include "../bmp/DibHeader.h"
#include "../bmp/DibPixels.h"

namespace {

// Pixels whose mask bit is set become transparent. An AND bit over a non-black colour would
// invert the screen; that cannot be shown as alpha, and it is drawn transparent too.
void ApplyMask(const ByteReader& data, const DibInfo& info, size_t maskOffset, QImage& image) {
    const uint64_t stride = DibStride(info.width, 1);
    if (maskOffset >= data.Size()) return;
    // Only whole rows count: 100 bytes at a stride of 4 give 25 rows. In a bottom-up image of
    // height 32, the top 7 then stay opaque.
    const uint64_t rows = std::min<uint64_t>((data.Size() - maskOffset) / stride, info.height);
    const ByteReader mask = data.Sub(maskOffset, size_t(rows * stride));
    for (uint64_t row = 0; row < rows; ++row) {
        const uint8_t* bits = mask.Data() + row * stride;
        const int y = info.topDown ? int(row) : info.height - 1 - int(row);
        QRgb* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        // The top bit is the leftmost pixel: x = 10 tests 0x20 in byte 1.
        for (int x = 0; x < info.width; ++x)
            if (bits[x / 8] & (0x80 >> (x % 8))) line[x] = 0;
    }
}

QImage DecodeBitmapImage(const ByteReader& data) {
    const DibInfo info = ReadDibHeader(data, 0, true);
    const uint64_t pixelOffset = info.PaletteEnd();
    if (pixelOffset >= data.Size()) throw EInvalidGraphic("icon image has no pixels");
    QImage image = DecodeDibPixels(data, info, size_t(pixelOffset), pixelOffset);
    if (image.format() == QImage::Format_ARGB32 && !AllTransparent(image)) return image;
    // The mask is written as alpha, so the opaque image needs a format that stores it.
    image = MakeOpaque(image).convertToFormat(QImage::Format_ARGB32);
    const uint64_t maskOffset =
        pixelOffset + DibStride(info.width, info.bitCount) * uint64_t(info.height);
    ApplyMask(data, info, size_t(std::min<uint64_t>(maskOffset, data.Size())), image);
    return image;
}

}  // namespace

QImage DecodeIconImage(const ByteReader& file, const IconEntry& entry) {
    const ByteReader data = file.Sub(entry.offset, entry.size);
    QImage image =
        entry.png ? DecodeEmbeddedImage(data.Data(), data.Size(), "png") : DecodeBitmapImage(data);
    // TIcon budgets pixels by the header's size before decoding, so the decoded size has to agree.
    if (image.size() != QSize(entry.width, entry.height))
        throw EInvalidGraphic("icon image is not the size its header says");
    image.convertTo(QImage::Format_ARGB32);
    return image;
}
