#include "JpegDecoder.h"

#include <QtEndian>

#include "../CheckedMath.h"
#include "../Exception.h"
#include "../PixelBuffers.h"
#include "JpegSession.h"

namespace {

// Colour output straight into QImage::Format_RGB32 memory (0xffRRGGBB in native order); libjpeg
// sets the fourth byte to 0xff.
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
constexpr J_COLOR_SPACE kNativeRgb32 = JCS_EXT_BGRA;
#else
constexpr J_COLOR_SPACE kNativeRgb32 = JCS_EXT_ARGB;
#endif

int Product(int a, int b) {
    return (a * b + 127) / 255;
}

// libjpeg gives CMYK (YCCK converted) four bytes a pixel, exactly the room of an RGB32 pixel, so
// the conversion runs in place. Adobe's files store the inks inverted (255 is no ink); files
// without Adobe's marker store them plainly.
void CmykToRgb(QImage& image, bool inverted) {
    for (int y = 0; y < image.height(); ++y) {
        uchar* row = image.scanLine(y);
        QRgb* out = reinterpret_cast<QRgb*>(row);
        for (int x = 0; x < image.width(); ++x) {
            const uchar* p = row + 4 * x;
            int c = p[0], m = p[1], ye = p[2], k = p[3];
            if (!inverted) c = 255 - c, m = 255 - m, ye = 255 - ye, k = 255 - k;
            out[x] = qRgb(Product(c, k), Product(m, k), Product(ye, k));
        }
    }
}

bool IsCmyk(const JpegSession& session) {
    return session.cinfo.jpeg_color_space == JCS_CMYK || session.cinfo.jpeg_color_space == JCS_YCCK;
}

}  // namespace

JpegDecoder::JpegDecoder(QByteArray bytes) : bytes_(std::move(bytes)), session_(new JpegSession()) {
    if (!JpegSessionOpen(session_.get(), reinterpret_cast<const uint8_t*>(bytes_.constData()),
                         static_cast<size_t>(bytes_.size())))
        Fail();
    // The size is checked before libjpeg is asked for anything that allocates by it.
    CheckPictureSize(session_->cinfo.image_width, session_->cinfo.image_height);
    width_ = static_cast<int>(session_->cinfo.image_width);
    height_ = static_cast<int>(session_->cinfo.image_height);
}

void JpegDecoder::SessionCloser::operator()(JpegSession* session) const {
    JpegSessionClose(session);
    delete session;
}

int JpegDecoder::ScaleFor(int minLongSide) const {
    const int64_t longSide = std::max(width_, height_);
    for (int eighths = 1; eighths < 8; ++eighths)
        if ((longSide * eighths + 7) / 8 >= minLongSide) return eighths;
    return 8;
}

QImage JpegDecoder::Decode(int scaleEighths) {
    if (decoded_) throw EInvalidGraphic("the decoder has been used");
    decoded_ = true;
    const bool cmyk = IsCmyk(*session_);
    const unsigned scale = static_cast<unsigned>(std::clamp(scaleEighths, 1, 8));
    if (!JpegSessionSetOutput(session_.get(), scale, cmyk ? JCS_CMYK : kNativeRgb32)) Fail();
    const jpeg_decompress_struct& cinfo = session_->cinfo;
    CheckPictureSize(cinfo.output_width, cinfo.output_height);
    if (cinfo.output_components != 4) throw EInvalidGraphic("unexpected JPEG output");
    QImage image = PixelBuffers::NewImage(static_cast<int>(cinfo.output_width),
                                          static_cast<int>(cinfo.output_height),
                                          QImage::Format_RGB32);
    if (image.isNull()) throw EInvalidGraphic("not enough memory for the picture");
    if (!JpegSessionRead(session_.get(), image.bits(), static_cast<size_t>(image.bytesPerLine())))
        Fail();
    if (cmyk) CmykToRgb(image, cinfo.saw_Adobe_marker);
    return image;
}

long JpegDecoder::Warnings() const {
    return session_->errorManager.num_warnings;
}

void JpegDecoder::Fail() const {
    throw EInvalidGraphic(
        QStringLiteral("damaged JPEG file: %1").arg(QString::fromLatin1(session_->message)));
}
