#pragma once

#include "../TGraphic.h"

// A Windows or OS/2 bitmap (.bmp).
class TBitmap : public TGraphic {
  public:
    // Decodes bytes; throws EInvalidGraphic when they are not a valid picture of this kind.
    explicit TBitmap(QByteArray bytes);
    // Bytes whose rendition is known already: only the header is read.
    TBitmap(QByteArray bytes, const KeptRendition& kept);

    int Width() const override { return width_; }
    int Height() const override { return height_; }

  protected:
    QImage DecodeFull() const override;

  private:
    int width_ = 0;
    int height_ = 0;
};
