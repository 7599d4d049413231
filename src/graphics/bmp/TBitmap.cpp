#include "TBitmap.h"

#include "BmpFile.h"

// Loading decodes every pixel once, so that a file that is damaged anywhere fails to load; the
// full pixels are then offered to the cache and otherwise decoded again from the bytes.
TBitmap::TBitmap(QByteArray bytes) : TGraphic(std::move(bytes)) {
    const QImage image = DecodeBmpFile(Bytes());
    width_ = image.width();
    height_ = image.height();
    SetRenditionFrom(image);
    OfferFullImage(image);
}

QImage TBitmap::DecodeFull() const {
    return DecodeBmpFile(Bytes());
}
