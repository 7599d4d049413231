#include "TJPEGImage.h"

#include "../Exception.h"

TJPEGImage::TJPEGImage(QByteArray bytes) : TGraphic(std::move(bytes)) {
    throw EInvalidGraphic(QStringLiteral("this picture kind cannot be read yet"));
}
