#pragma once

#include <QByteArray>
#include <QImage>
#include <memory>

struct JpegSession;

// One decode of a JPEG file through libjpeg: reads and checks the header on construction, then
// decodes once, at full size or at one of libjpeg's reduced scales, always to 24-bit colour
// (QImage::Format_RGB32). Every failure is an EInvalidGraphic. The libjpeg state lives in a
// JpegSession, which this object owns and always releases.
class JpegDecoder {
  public:
    // Keeps bytes (shared, not copied) for the decoder to read; throws when the header is
    // damaged or the picture is larger than the limits.
    explicit JpegDecoder(QByteArray bytes);
    JpegDecoder(const JpegDecoder&) = delete;
    JpegDecoder& operator=(const JpegDecoder&) = delete;

    // Full-size dimensions, from the header.
    int Width() const { return width_; }
    int Height() const { return height_; }

    // The smallest scale, in eighths (1..8), at which the longer side still reaches minLongSide;
    // 8 (full size) when even that is shorter.
    int ScaleFor(int minLongSide) const;

    // Decodes at scaleEighths / 8 of the full size. A decoder decodes once. Warnings (a file cut
    // short, corrupt data worked around) do not fail; they are counted in Warnings().
    QImage Decode(int scaleEighths);

    long Warnings() const;

  private:
    [[noreturn]] void Fail() const;

    // Releases libjpeg's state with the session, also when the constructor fails.
    struct SessionCloser {
        void operator()(JpegSession* session) const;
    };

    QByteArray bytes_;
    std::unique_ptr<JpegSession, SessionCloser> session_;
    int width_ = 0;
    int height_ = 0;
    bool decoded_ = false;
};
