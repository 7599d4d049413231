#include "TBitmap.h"

#include "../Limits.h"
#include "BmpFile.h"

// Loading reads every pixel once, so that a file that is damaged anywhere fails to load. Plain
// rows are reduced to the rendition as they are read, without a full-size copy; other pixels are
// decoded whole, and those full pixels are offered to the cache. Full pixels are otherwise
// decoded again from the bytes when they are needed.
TBitmap::TBitmap(QByteArray bytes) : TGraphic(std::move(bytes)) {
    QSize size;
    const QImage reduced = DecodeBmpReduced(Bytes(), Limits::kRenditionSide, size);
    if (!reduced.isNull()) {
        width_ = size.width();
        height_ = size.height();
        SetRenditionFrom(reduced);
        return;
    }
    const QImage image = DecodeBmpFile(Bytes());
    width_ = image.width();
    height_ = image.height();
    SetRenditionFrom(image);
    OfferFullImage(image);
}

TBitmap::TBitmap(QByteArray bytes, const KeptRendition& kept) : TGraphic(std::move(bytes)) {
    const QSize size = ReadBmpSize(Bytes());
    width_ = size.width();
    height_ = size.height();
    SetRenditionFrom(kept.image);
}

QImage TBitmap::DecodeFull() const {
    return DecodeBmpFile(Bytes());
}
