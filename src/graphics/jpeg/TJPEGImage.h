#pragma once

#include "../TGraphic.h"

// A JPEG picture: baseline, progressive or arithmetic coded; grey, RGB, YCbCr, CMYK or YCCK;
// always shown as 24-bit colour, turned upright as its EXIF orientation says. Everything of it
// (width and height, rendition, full pixels) is of the upright picture; only the bytes saved are
// the file's own.
class TJPEGImage : public TGraphic {
  public:
    // Decodes bytes; throws EInvalidGraphic when they are not a valid picture of this kind.
    explicit TJPEGImage(QByteArray bytes);
    // The same for a picture about to be shown whole whose rendition is already known (made
    // from these bytes before, rendition): the bytes are decoded once, at full size, and those
    // pixels are kept for the first full draw; a null rendition is made from them.
    TJPEGImage(QByteArray bytes, const QImage& rendition);
    // Bytes whose rendition is known already: only the header is read.
    TJPEGImage(QByteArray bytes, const KeptRendition& kept);

    int Width() const override { return width_; }
    int Height() const override { return height_; }

    // Decodes a whole JPEG file at full size as 24-bit colour (QImage::Format_RGB32), upright;
    // throws EInvalidGraphic on a fatal decoder error. A file cut short decodes, its rest grey.
    static QImage Decode(const QByteArray& bytes);

    // As Decode, at the smallest of the decoder's own scales (1/8, 2/8, ... 1) whose longer side
    // still reaches minLongSide; full size when the picture is smaller than that. Much cheaper
    // than a full decode and scaling down.
    static QImage DecodeScaled(const QByteArray& bytes, int minLongSide);

  protected:
    QImage DecodeFull() const override;

  private:
    int width_ = 0;
    int height_ = 0;
};
