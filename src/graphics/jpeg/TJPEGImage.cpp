#include "TJPEGImage.h"

#include "../Exception.h"
#include "../Limits.h"
#include "../Orientation.h"
#include "../RenditionSize.h"
#include "ExifOrientation.h"
#include "JpegDecoder.h"

namespace {

// One decode at scaleEighths, turned upright: the turn is done once, on the decoded pixels at
// the size decoded, so that a reduced decode turns only its reduced pixels.
QImage DecodeUpright(JpegDecoder& decoder, int scaleEighths, int orientation) {
    QImage upright = Upright(decoder.Decode(scaleEighths), orientation);
    if (upright.isNull()) throw EInvalidGraphic("not enough memory for the picture");
    return upright;
}

QSize UprightSizeOf(const JpegDecoder& decoder, int orientation) {
    return UprightSize(QSize(decoder.Width(), decoder.Height()), orientation);
}

}  // namespace

TJPEGImage::TJPEGImage(QByteArray bytes) : TGraphic(std::move(bytes)) {
    // A reduced decode still reads every scan, so it checks the whole file as a full one would.
    JpegDecoder decoder(Bytes());
    const int orientation = ExifOrientation(Bytes());
    const QSize size = UprightSizeOf(decoder, orientation);
    width_ = size.width();
    height_ = size.height();
    // The thumbnail cache takes up to kRenditionSide, even where the cells need less. The need
    // is of the upright picture; the decoder's scale depends only on the longer side.
    const int need = RenditionLongSide(size);
    const int scale = decoder.ScaleFor(EntryImageWanted() ? Limits::kRenditionSide : need);
    const QImage decoded = DecodeUpright(decoder, scale, orientation);
    SetRenditionFrom(decoded);
    if (scale == 8) OfferFullImage(decoded);
}

TJPEGImage::TJPEGImage(QByteArray bytes, const QImage& rendition) : TGraphic(std::move(bytes)) {
    JpegDecoder decoder(Bytes());
    const int orientation = ExifOrientation(Bytes());
    const QSize size = UprightSizeOf(decoder, orientation);
    width_ = size.width();
    height_ = size.height();
    const QImage full = DecodeUpright(decoder, 8, orientation);
    SetRenditionFrom(rendition.isNull() ? full : rendition);
    OfferFullImage(full);
}

TJPEGImage::TJPEGImage(QByteArray bytes, const KeptRendition& kept) : TGraphic(std::move(bytes)) {
    const JpegDecoder decoder(Bytes());
    const QSize size = UprightSizeOf(decoder, ExifOrientation(Bytes()));
    width_ = size.width();
    height_ = size.height();
    SetRenditionFrom(kept.image);
}

QImage TJPEGImage::DecodeFull() const {
    return Decode(Bytes());
}

QImage TJPEGImage::Decode(const QByteArray& bytes) {
    JpegDecoder decoder(bytes);
    return DecodeUpright(decoder, 8, ExifOrientation(bytes));
}

QImage TJPEGImage::DecodeScaled(const QByteArray& bytes, int minLongSide) {
    JpegDecoder decoder(bytes);
    return DecodeUpright(decoder, decoder.ScaleFor(minLongSide), ExifOrientation(bytes));
}
