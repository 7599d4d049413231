#pragma once

#include "../TGraphic.h"

class TJPEGImage : public TGraphic {
public:
    // Decodes bytes; throws EInvalidGraphic when they are not a valid picture of this kind.
    explicit TJPEGImage(QByteArray bytes);

    int Width() const override { return width_; }
    int Height() const override { return height_; }

private:
    int width_ = 0;
    int height_ = 0;
};
