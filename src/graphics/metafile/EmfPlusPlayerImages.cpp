// EMF+ images: bitmaps, wrapped where their source reaches past them, and the
// metafiles they hold, played by players of their own.
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <optional>

#include "../Exception.h"
#include "EmfPlusPlayer.h"
#include "EmfPlusRecordType.h"
#include "EmfReader.h"
#include "MetafilePlayer.h"
#include "NestedMetafileSink.h"
#include "WmfReader.h"

using namespace emfplus;

namespace {

// How deep metafiles may hold metafiles, and how often one file may play those it holds (each
// play has its own budget).
constexpr int kMaxNesting = 2;
constexpr int kMaxNestedPlays = 64;
thread_local int nesting = 0;

// The pixels of area (in the image's own pixels) as the image's attributes give them: the image
// tiled, mirrored or not, or beyond it the clamp colour. Null when the area is too large.
QImage WrapImage(const QImage& image, const QRect& area, const PlusImageAttributes& attributes) {
    constexpr int64_t kMaxWrappedPixels = 16 << 20;
    if (area.isEmpty() || area.width() > 32768 || area.height() > 32768 ||
        static_cast<int64_t>(area.width()) * area.height() > kMaxWrappedPixels)
        return {};
    QImage out(area.size(), QImage::Format_ARGB32_Premultiplied);
    if (out.isNull()) return {};
    QPainter p(&out);
    p.translate(-area.topLeft());
    if (attributes.wrap == WrapModeClamp) {
        out.fill(attributes.clamp);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.drawImage(0, 0, image);
        return out;
    }
    // One tile holds the image and, for the flipping modes, its mirror images beside and below.
    const bool flipX =
        attributes.wrap == WrapModeTileFlipX || attributes.wrap == WrapModeTileFlipXY;
    const bool flipY =
        attributes.wrap == WrapModeTileFlipY || attributes.wrap == WrapModeTileFlipXY;
    const int w = image.width(), h = image.height();
    QImage tile(w * (flipX ? 2 : 1), h * (flipY ? 2 : 1), QImage::Format_ARGB32_Premultiplied);
    if (tile.isNull()) return {};
    {
        QPainter t(&tile);
        t.setCompositionMode(QPainter::CompositionMode_Source);
        t.drawImage(0, 0, image);
        if (flipX) t.drawImage(w, 0, image.mirrored(true, false));
        if (flipY) t.drawImage(0, h, image.mirrored(false, true));
        if (flipX && flipY) t.drawImage(w, h, image.mirrored(true, true));
    }
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.fillRect(area, QBrush(tile));
    return out;
}

}  // namespace

// Images drawn into a rectangle or a parallelogram.
bool EmfPlusPlayer::PlayImageRecord(uint16_t type, uint16_t flags, ByteReader& r) {
    (void)flags;
    const bool compressed = flags & FlagCompressed;
    const bool relative = flags & FlagRelative;
    const uint32_t objectId = flags & FlagObjectId;
    switch (type) {
        case emfplus::DrawImage: {
            const uint32_t attributes = r.U32();
            r.I32();  // source unit
            const QRectF source = ReadRectF(r);
            const QRectF dest = ReadRect(r, compressed);
            DrawImage(objectId, attributes, source,
                      QPolygonF{dest.topLeft(), dest.topRight(), dest.bottomLeft()});
            break;
        }
        case emfplus::DrawImagePoints: {
            const uint32_t attributes = r.U32();
            r.I32();  // source unit
            const QRectF source = ReadRectF(r);
            const uint32_t count = r.U32();
            if (count != 3) throw EInvalidGraphic("an image needs three points");
            DrawImage(objectId, attributes, source,
                      emfplus::ReadPoints(r, count, compressed, relative));
            break;
        }
        default:
            return false;
    }
    return true;
}

void EmfPlusPlayer::DrawImage(uint32_t id, uint32_t attributesId, const QRectF& source,
                              const QPolygonF& world) {
    const PlusObject* o = Object(id, ObjectImage);
    if (!o || world.size() < 3) return;
    const QTransform t = DeviceTransform();
    const QPolygonF target{t.map(world[0]), t.map(world[1]), t.map(world[2])};
    if (!o->image.bitmap.isNull()) {
        // Image attributes say what lies beyond the bitmap where the source reaches past it.
        const PlusObject* a = Object(attributesId, ObjectImageAttributes);
        const QRect within = source.toAlignedRect();
        if (a && !o->image.bitmap.rect().contains(within)) {
            const QImage wrapped = WrapImage(o->image.bitmap, within, a->attributes);
            if (!wrapped.isNull()) {
                gdi_.DrawDeviceImage(wrapped, source.translated(-within.topLeft()), target);
                return;
            }
        }
        gdi_.DrawDeviceImage(o->image.bitmap, source, target);
        return;
    }
    if (o->image.metafile.isEmpty() || nesting >= kMaxNesting || nestedPlays_ >= kMaxNestedPlays)
        return;
    // A metafile held in an image is played by its own player into the same sink, its frame
    // mapped onto the target, so that its raster operations meet the page beneath.
    ++nestedPlays_;
    ++nesting;
    try {
        const QByteArray& bytes = o->image.metafile;
        std::optional<EmfReader> emf;
        std::optional<WmfReader> wmf;
        QRectF frame;
        if (EmfReader::LooksLikeEmf(bytes)) {
            emf.emplace(bytes);
            frame = emf->DeviceFrame();
        } else if (WmfReader::LooksLikeWmf(bytes)) {
            wmf.emplace(bytes);
            frame = QRectF(QPointF(0, 0), QSizeF(wmf->NaturalSize()));
        }
        const QRectF reach =
            QPolygonF{target[0], target[1], target[2], target[1] + target[2] - target[0]}
                .boundingRect();
        const bool sane = std::isfinite(reach.width()) && std::isfinite(reach.height()) &&
                          std::abs(reach.left()) < 1e7 && std::abs(reach.top()) < 1e7 &&
                          reach.width() < 1e7 && reach.height() < 1e7;
        if (!frame.isEmpty() && sane) {
            const QPointF ux = target[1] - target[0], uy = target[2] - target[0];
            const QTransform onto =
                QTransform::fromTranslate(-frame.left(), -frame.top()) *
                QTransform::fromScale(1 / frame.width(), 1 / frame.height()) *
                QTransform(ux.x(), ux.y(), uy.x(), uy.y(), target[0].x(), target[0].y());
            NestedMetafileSink sink(gdi_.Sink(), onto, state_.clip);
            if (emf) emf->Play(sink);
            if (wmf) wmf->Play(sink);
            ApplyClip();
        }
    } catch (const EInvalidGraphic&) {
    }
    --nesting;
}
