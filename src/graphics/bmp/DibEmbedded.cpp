#include "DibEmbedded.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>
#include <cstring>

#include "../CheckedMath.h"
#include "../Exception.h"
#include "../Limits.h"
#include "../jpeg/JpegDecoder.h"
#include "../png/PngRead.h"

namespace {

// JPEG goes through the decoder of the JPEG kind, so that it decodes as a .jpg file would.
QImage DecodeJpeg(const QByteArray& bytes) {
    JpegDecoder decoder(QByteArray(bytes.constData(), bytes.size()));
    return decoder.Decode(8);
}

// PNG goes through libpng with its limits, not Qt's reader: a damaged stream must neither print
// nor take more time and memory than its pixels need.
QImage DecodePng(const uint8_t* data, size_t size) {
    auto png = ReadPng(data, size, Limits::kMaxSide, Limits::kMaxPixels, PngTextChunks::Skip);
    if (!png) throw EInvalidGraphic("embedded PNG picture does not decode");
    if (!png->hasAlpha) png->image.convertTo(QImage::Format_RGB32);
    return std::move(png->image);
}

}  // namespace

QImage DecodeEmbeddedImage(const uint8_t* data, size_t size, const char* format) {
    const QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    if (std::strcmp(format, "jpeg") == 0) return DecodeJpeg(bytes);
    if (std::strcmp(format, "png") == 0) return DecodePng(data, size);
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    reader.setDecideFormatFromContent(false);
    const QSize declared = reader.size();
    if (!declared.isValid()) throw EInvalidGraphic("embedded picture has no valid header");
    CheckPictureSize(declared.width(), declared.height());
    QImage image;
    if (!reader.read(&image) || image.isNull())
        throw EInvalidGraphic("embedded picture does not decode");
    image.convertTo(image.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    if (image.isNull()) throw EInvalidGraphic("not enough memory for the picture");
    return image;
}
