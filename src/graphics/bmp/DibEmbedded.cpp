#include "DibEmbedded.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>

#include "../CheckedMath.h"
#include "../Exception.h"

// Embedded JPEG goes through Qt's reader too: it is what printers' bitmaps carry, and the
// file-level JPEG kind keeps its own decoder for whole files.
QImage DecodeEmbeddedImage(const uint8_t* data, size_t size, const char* format) {
    const QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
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
