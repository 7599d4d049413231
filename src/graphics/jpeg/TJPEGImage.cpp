#include "TJPEGImage.h"

#include "../Limits.h"
#include "../RenditionSize.h"
#include "JpegDecoder.h"

TJPEGImage::TJPEGImage(QByteArray bytes) : TGraphic(std::move(bytes)) {
    // A reduced decode still reads every scan, so it checks the whole file as a full one would.
    JpegDecoder decoder(Bytes());
    width_ = decoder.Width();
    height_ = decoder.Height();
    // The thumbnail cache takes up to kRenditionSide, even where the cells need less.
    const int need = RenditionLongSide(QSize(width_, height_));
    const int scale = decoder.ScaleFor(EntryImageWanted() ? Limits::kRenditionSide : need);
    const QImage decoded = decoder.Decode(scale);
    SetRenditionFrom(decoded);
    if (scale == 8) OfferFullImage(decoded);
}

TJPEGImage::TJPEGImage(QByteArray bytes, const QImage& rendition) : TGraphic(std::move(bytes)) {
    JpegDecoder decoder(Bytes());
    width_ = decoder.Width();
    height_ = decoder.Height();
    const QImage full = decoder.Decode(8);
    SetRenditionFrom(rendition.isNull() ? full : rendition);
    OfferFullImage(full);
}

TJPEGImage::TJPEGImage(QByteArray bytes, const KeptRendition& kept) : TGraphic(std::move(bytes)) {
    const JpegDecoder decoder(Bytes());
    width_ = decoder.Width();
    height_ = decoder.Height();
    SetRenditionFrom(kept.image);
}

QImage TJPEGImage::DecodeFull() const {
    return Decode(Bytes());
}

QImage TJPEGImage::Decode(const QByteArray& bytes) {
    return JpegDecoder(bytes).Decode(8);
}

QImage TJPEGImage::DecodeScaled(const QByteArray& bytes, int minLongSide) {
    JpegDecoder decoder(bytes);
    return decoder.Decode(decoder.ScaleFor(minLongSide));
}
