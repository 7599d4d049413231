/*
 * Serves a loaded picture's pixels from the cheapest source that is enough: the last kept drawing,
 * then the reduced rendition, then full pixels out of the shared PixelCache or a fresh decode. The
 * rendition is set while loading and read afterwards without a lock. What is filled in later,
 * during const calls, is guarded: fullMutex_ covers the decode and scaledMutex_ the kept drawing.
 */
#include "TGraphic.h"

#include <QPainter>
#include <algorithm>

#include "Exception.h"
#include "FileIO.h"
#include "Limits.h"
#include "PixelCache.h"
#include "RenditionSize.h"
#include "ScaleDown.h"

TGraphic::TGraphic(QByteArray bytes) : bytes_(std::move(bytes)) {}

TGraphic::~TGraphic() {
    // The cache is keyed by address, so an entry left behind could be found by a later graphic
    // allocated at the same place.
    PixelCache::Instance().Remove(this);
}

QImage TGraphic::DecodeFull() const {
    return rendition_;
}

QImage TGraphic::FullImage() const {
    QImage image;
    if (PixelCache::Instance().Find(this, image)) return image;
    if (rendition_.width() >= Width() && rendition_.height() >= Height()) return rendition_;
    const std::lock_guard lock(fullMutex_);
    // Another thread may have finished the decode while this one waited for fullMutex_, so the
    // cache is asked again before decoding.
    if (PixelCache::Instance().Find(this, image)) return image;
    try {
        image = DecodeFull();
    } catch (const std::exception&) {
        // A failure is not remembered: nothing is cached, and the next call tries the decode
        // again.
        return QImage();
    }
    if (!image.isNull()) PixelCache::Instance().Put(this, image);
    return image;
}

void TGraphic::OfferFullImage(const QImage& full) const {
    if (full.width() > rendition_.width() || full.height() > rendition_.height())
        PixelCache::Instance().Put(this, full);
}

void TGraphic::SetRenditionFrom(const QImage& decoded) {
    OfferEntryImage(decoded);
    // An icon's picture, and anything as small, is kept whole.
    const int side = std::max(RenditionLongSide(decoded.size()), Limits::kIconSize);
    if (decoded.width() <= side && decoded.height() <= side) {
        rendition_ = decoded;
        return;
    }
    QSize size = decoded.size().scaled(side, side, Qt::KeepAspectRatio);
    // A very long, thin picture would lose its short side: 5000 x 10 scaled to a side of 300 comes
    // out 300 x 0, an empty size.
    size = size.expandedTo(QSize(1, 1));
    rendition_ = ScaleDown(decoded, size);
}

// With a 400 x 300 rendition, 400 x 200 is scaled from it, while 401 x 100 takes the full pixels
// because one side would be enlarged.
QImage TGraphic::ScaledTo(QSize size) const {
    if (size.isEmpty()) return QImage();
    if (QImage kept = KeptDrawing(size); !kept.isNull()) return kept;
    // The rendition is enough as long as it is not enlarged.
    QImage source = (size.width() <= rendition_.width() && size.height() <= rendition_.height())
                        ? rendition_
                        : FullImage();
    if (source.isNull()) return QImage();
    QImage scaled = source.size() == size
                        ? source
                        : source.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    KeepDrawing(scaled);
    return scaled;
}

QImage TGraphic::KeptDrawing(QSize size) const {
    std::lock_guard lock(scaledMutex_);
    return scaled_.size() == size ? scaled_ : QImage();
}

void TGraphic::KeepDrawing(const QImage& drawn) const {
    // Only small drawings are kept: a picture drawn at full size must not pin its full pixels.
    if (int64_t{drawn.width()} * drawn.height() > Limits::kKeptScaledPixels) return;
    std::lock_guard lock(scaledMutex_);
    scaled_ = drawn;
}

void TGraphic::StretchDraw(QPainter& painter, const QRectF& r) const {
    if (r.isEmpty()) return;
    const QTransform& t = painter.worldTransform();
    // Scale once to the device size the rectangle covers, then blit without further filtering.
    QRectF device = t.mapRect(r);
    QSize size(qRound(device.width()), qRound(device.height()));
    // Only an unchanged or merely shifted painter goes on to ScaledTo, where an r of 100.4 x 50.6
    // becomes a 100 x 51 image drawn pixel for pixel.
    if (t.isScaling() || t.isRotating() || size.isEmpty()) {
        QImage full = FullImage();
        if (full.isNull()) return;
        painter.save();
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        painter.drawImage(r, full);
        painter.restore();
        return;
    }
    QImage scaled = ScaledTo(size);
    if (scaled.isNull()) return;
    painter.drawImage(QRectF(r.topLeft(), QSizeF(size)), scaled);
}

void TGraphic::SaveToFile(const std::string& path) const {
    WriteFileAtomically(path, bytes_);
}

std::vector<ClipboardForm> TGraphic::ClipboardForms() const {
    return {};
}
