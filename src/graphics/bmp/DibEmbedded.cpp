#include "DibEmbedded.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>
#include <cstring>

#include "../CheckedMath.h"
#include "../Exception.h"
#include "../jpeg/JpegDecoder.h"

namespace {

// JPEG goes through the decoder of the JPEG kind, so that it decodes as a .jpg file would.
QImage DecodeJpeg(const QByteArray& bytes) {
    JpegDecoder decoder(QByteArray(bytes.constData(), bytes.size()));
    return decoder.Decode(8);
}

}  // namespace

QImage DecodeEmbeddedImage(const uint8_t* data, size_t size, const char* format) {
    const QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    if (std::strcmp(format, "jpeg") == 0) return DecodeJpeg(bytes);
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
