/*
 * Sends a bitmap's pixels to the decoder its compression calls for: an embedded stream, run-length
 * data or plain rows. The palette is read just before the pixels, bounded by paletteEnd, and the
 * colour profile is applied last, to the finished image. Embedded pictures return early, so the
 * bitmap header's profile is not applied to them. The reduced path takes plain rows alone and
 * answers other compressions with a null image.
 */
#include "DibDecoder.h"

#include <QColorSpace>
#include <algorithm>

#include "../Exception.h"
#include "DibEmbedded.h"
#include "DibPalette.h"
#include "DibPixels.h"
#include "DibRendition.h"
#include "DibRle.h"

namespace {

QImage DecodeEmbedded(const ByteReader& data, const DibInfo& info, size_t pixelOffset) {
    ByteReader stream = data.From(pixelOffset);
    // The stream's own length when the header gives a sensible one, else the rest of the data.
    size_t size = stream.Size();
    // With 500 bytes left, a sizeImage of 300 gives 300, while 0 or 900 gives 500.
    if (info.sizeImage != 0 && info.sizeImage < size) size = info.sizeImage;
    const char* format = info.compression == DibCompression::Png ? "png" : "jpeg";
    return DecodeEmbeddedImage(stream.Data(), size, format);
}

// Colours are shown as sRGB: an embedded profile converts them. A profile that Qt cannot use,
// or that lies outside the data, is passed over: the pixels are still the picture.
void ApplyProfile(const ByteReader& data, const DibInfo& info, QImage& image) {
    // The offset is tested before the subtraction, which would otherwise wrap round to a huge
    // length.
    if (info.profileSize == 0 || info.profileOffset > data.Size() ||
        info.profileSize > data.Size() - info.profileOffset)
        return;
    const ByteReader profile = data.Sub(info.profileOffset, info.profileSize);
    const QColorSpace space = QColorSpace::fromIccProfile(QByteArray::fromRawData(
        reinterpret_cast<const char*>(profile.Data()), qsizetype(profile.Size())));
    if (!space.isValid() || space == QColorSpace(QColorSpace::SRgb)) return;
    // Qt converts from the space attached to the image, so the profile goes on first. Clearing it
    // afterwards leaves plain sRGB values without a tag.
    image.setColorSpace(space);
    image.convertToColorSpace(QColorSpace(QColorSpace::SRgb));
    image.setColorSpace(QColorSpace());
}

}  // namespace

QImage DecodeDibPixels(const ByteReader& data, const DibInfo& info, size_t pixelOffset,
                       uint64_t paletteEnd) {
    if (pixelOffset >= data.Size()) throw EInvalidGraphic("bitmap has no pixel data");
    QImage image;
    switch (info.compression) {
        case DibCompression::Jpeg:
        case DibCompression::Png:
            return DecodeEmbedded(data, info, pixelOffset);
        case DibCompression::Rle4:
        case DibCompression::Rle8:
        case DibCompression::Rle24:
            image = DecodeDibRle(data, info, pixelOffset, ReadDibPalette(data, info, paletteEnd));
            break;
        case DibCompression::Rgb:
        case DibCompression::BitFields:
            image = DecodeDibRows(data, info, pixelOffset, ReadDibPalette(data, info, paletteEnd));
            break;
    }
    ApplyProfile(data, info, image);
    return image;
}

QImage ReduceDibPixels(const ByteReader& data, const DibInfo& info, size_t pixelOffset,
                       uint64_t paletteEnd, QSize size) {
    if (info.compression != DibCompression::Rgb && info.compression != DibCompression::BitFields)
        return QImage();
    if (pixelOffset >= data.Size()) throw EInvalidGraphic("bitmap has no pixel data");
    QImage image =
        DibRowsReduced(data, info, pixelOffset, ReadDibPalette(data, info, paletteEnd), size);
    ApplyProfile(data, info, image);
    return image;
}
