#include "ClipboardImage.h"

#include <png.h>

#include <QBuffer>
#include <QImageWriter>
#include <new>

#include "png/PngWrite.h"

namespace ClipboardImage {

namespace {

const QString kPng = QStringLiteral("image/png");

// A libpng error leaves through longjmp: the function that calls libpng between a setjmp and its
// end (GuardedWrite) holds no object with a destructor, and everything it fills is made before.

// The rows one by one, stopping when told to; a function of its own, so that nothing of the
// caller's that longjmp skips changes between its rows.
[[gnu::noinline]] bool WriteRows(png_structp png, const QImage* image,
                                 const std::atomic<bool>* stop) {
    for (int y = 0; y < image->height(); ++y) {
        if (stop && stop->load(std::memory_order_relaxed)) return false;
        png_write_row(png, image->constScanLine(y));
    }
    return true;
}

// Rows of Format_RGB32 or Format_ARGB32, whose pixels lie in memory as blue, green, red and
// alpha (or padding) on a little-endian machine.
bool GuardedWrite(png_structp png, png_infop info, QByteArray* out, const QImage* image, bool alpha,
                  const std::atomic<bool>* stop) {
    if (setjmp(png_jmpbuf(png))) return false;
    PngWriteTo(png, out);
    // The fastest level: the PNG is made for a program waiting to paste it, and is not kept.
    png_set_compression_level(png, 1);
    png_set_IHDR(png, info, static_cast<png_uint_32>(image->width()),
                 static_cast<png_uint_32>(image->height()), 8,
                 alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_set_bgr(png);
    if (!alpha) png_set_filler(png, 0, PNG_FILLER_AFTER);
    if (!WriteRows(png, image, stop)) return false;
    png_write_end(png, info);
    return true;
}

QByteArray EncodePng(const QImage& image, const std::atomic<bool>* stop) {
    const bool alpha = image.hasAlphaChannel();
    QImage rows = image;
    const QImage::Format format = alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32;
    if (rows.format() != format) rows = rows.convertToFormat(format);
    if (rows.isNull()) return {};
    if constexpr (Q_BYTE_ORDER != Q_LITTLE_ENDIAN) {
        rows = rows.convertToFormat(alpha ? QImage::Format_RGBA8888 : QImage::Format_RGBX8888)
                   .rgbSwapped();  // the byte order the little-endian path writes from
        if (rows.isNull()) return {};
    }
    PngWriteStructs s;
    if (!s.info) return {};
    QByteArray out;
    if (!GuardedWrite(s.png, s.info, &out, &rows, alpha, stop)) return {};
    return out;
}

}  // namespace

QStringList MimeTypes() {
    QStringList types;
    types << kPng;
    for (const QByteArray& format : QImageWriter::supportedImageFormats()) {
        const QString type = QStringLiteral("image/") + QString::fromLatin1(format.toLower());
        if (!types.contains(type)) types << type;
    }
    return types;
}

QByteArray Encode(const QImage& image, const QString& mimeType, const std::atomic<bool>* stop) {
    if (image.isNull()) return {};
    if (mimeType == kPng) return EncodePng(image, stop);
    const qsizetype slash = mimeType.indexOf(QLatin1Char('/'));
    if (slash < 0) return {};
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, mimeType.mid(slash + 1).toLatin1());
    if (!writer.write(image)) return {};
    if (stop && stop->load()) return {};
    return bytes;
}

}  // namespace ClipboardImage
