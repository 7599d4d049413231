#include "TJPEGImage.h"

#include "../Limits.h"
#include "JpegDecoder.h"

TJPEGImage::TJPEGImage(QByteArray bytes) : TGraphic(std::move(bytes)) {
    // A reduced decode still reads every scan, so it checks the whole file as a full one would.
    JpegDecoder decoder(Bytes());
    width_ = decoder.Width();
    height_ = decoder.Height();
    const int scale = decoder.ScaleFor(Limits::kRenditionSide);
    const QImage decoded = decoder.Decode(scale);
    SetRenditionFrom(decoded);
    if (scale == 8) OfferFullImage(decoded);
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
