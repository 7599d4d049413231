// Bitmaps, gradients and raster operations.
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "../Limits.h"
#include "MetafilePlayer.h"
#include "PlayerGeometry.h"

using namespace player_geometry;
// Draws blits, pattern fills and gradients by turning them into device-space calls on the sink.
// KindOf reduces a ternary raster code to a kind and a SinkRop. Blt turns a rectangle into three
// corners for BltTo, which hands pattern operations to PatBlt and maps source images itself.
// AlphaBlend and GradientRect prepare an image and go through Blt, while GradientTriangle shades
// in device space and calls the sink directly. Shapes must pass Finite and then Spend before the
// sink sees them.
SinkRop MetafilePlayer::Rop2() const {
    switch (state_.rop2) {
        case rop::Black:
            return SinkRop::Black;
        case rop::MaskNotPen:
            return SinkRop::AndInverted;
        case rop::NotCopyPen:
            return SinkRop::NotCopy;
        case rop::Not:
            return SinkRop::Invert;
        case rop::XorPen:
            return SinkRop::Xor;
        case rop::MaskPen:
            return SinkRop::And;
        case rop::Nop:
            return SinkRop::Nop;
        case rop::MergePen:
            return SinkRop::Or;
        case rop::White:
            return SinkRop::White;
        default:
            return SinkRop::Copy;
    }
}

// ---- bitmaps ----

namespace {

// What a ternary raster operation does, reduced to the cases that files use.
enum class BltKind { Source, Pattern, Nothing };

// Always writes sinkRop, starting from Copy, so callers may pass it uninitialised. A code not
// listed here counts as a plain source copy.
BltKind KindOf(uint32_t rop, SinkRop& sinkRop) {
    const uint32_t code = rop::TernaryOf(rop);
    sinkRop = SinkRop::Copy;
    switch (code) {
        case rop::SrcCopy:
            return BltKind::Source;
        case rop::SrcAnd:
            sinkRop = SinkRop::And;
            return BltKind::Source;
        case rop::SrcPaint:
            sinkRop = SinkRop::Or;
            return BltKind::Source;
        case rop::SrcInvert:
            sinkRop = SinkRop::Xor;
            return BltKind::Source;
        case rop::NotSrcCopy:
            sinkRop = SinkRop::NotCopy;
            return BltKind::Source;
        case rop::DstAndNotSrc:
            sinkRop = SinkRop::AndInverted;
            return BltKind::Source;
        case rop::Dest:
            return BltKind::Nothing;
        case rop::Blackness:
            sinkRop = SinkRop::Black;
            return BltKind::Pattern;
        case rop::Whiteness:
            sinkRop = SinkRop::White;
            return BltKind::Pattern;
        case rop::PatCopy:
            return BltKind::Pattern;
        case rop::PatInvert:
            sinkRop = SinkRop::Xor;
            return BltKind::Pattern;
        case rop::DstInvert:
            sinkRop = SinkRop::Invert;
            return BltKind::Pattern;
        case rop::NotPatAnd:
            sinkRop = SinkRop::And;
            return BltKind::Pattern;
        case rop::NotPatOr:
            sinkRop = SinkRop::Or;
            return BltKind::Pattern;
        case rop::NotPatCopy:
            sinkRop = SinkRop::NotCopy;
            return BltKind::Pattern;
        default:
            return BltKind::Source;
    }
}

}  // namespace

// Takes the brush from the current state. Only BltKind::Nothing stops it, so a code of kind Source
// also fills with the brush.
void MetafilePlayer::PatBlt(const QRectF& dest, uint32_t rop) {
    SinkRop sinkRop;
    if (KindOf(rop, sinkRop) == BltKind::Nothing) return;
    QPainterPath box;
    box.addRect(dest.normalized());
    // Mapping a path instead of a rectangle keeps a rotation or shear in the transform.
    const QPainterPath device = Transform().map(box);
    if (!Finite(device.controlPointRect()) || !Spend(device.controlPointRect(), 4)) return;
    SinkBrush b;
    // These three results don't depend on the brush, so MakeBrush isn't asked and its failure
    // can't suppress the fill.
    if (sinkRop == SinkRop::Black || sinkRop == SinkRop::White || sinkRop == SinkRop::Invert) {
        b.color = Qt::black;
    } else if (!MakeBrush(state_.brush, b)) {
        return;
    }
    b.rop = sinkRop;
    sink_.FillPath(device, b);
}

// The corners are not normalised, so a negative width or height mirrors the image: x 100 with
// width -50 puts the right corner at 50.
void MetafilePlayer::Blt(const QImage& image, const QRectF& source, const QRectF& dest,
                         uint32_t rop) {
    QPolygonF target{dest.topLeft(), dest.topRight(), dest.bottomLeft()};
    BltTo(image, source, target, rop);
}

// The first three points of logical are the top-left, top-right and bottom-left corners of a
// parallelogram; the fourth follows from them.
void MetafilePlayer::BltTo(const QImage& image, const QRectF& source, const QPolygonF& logical,
                           uint32_t rop) {
    if (!alive_ || logical.size() < 3) return;
    SinkRop sinkRop;
    const BltKind kind = KindOf(rop, sinkRop);
    if (kind == BltKind::Nothing) return;
    // A pattern operation ignores the image and fills even when it is null; a source operation
    // with a null image draws nothing.
    if (kind == BltKind::Pattern || image.isNull()) {
        if (kind == BltKind::Pattern)
            PatBlt(QRectF(logical[0], logical[1] + logical[2] - logical[0]), rop);
        return;
    }
    const QTransform& t = Transform();
    QPolygonF device{t.map(logical[0]), t.map(logical[1]), t.map(logical[2])};
    // The fourth corner must count too: for (0,0), (10,10) and (-10,10) it is (0,20), and without
    // it the height would be 10 instead of 20.
    const QRectF bounds =
        QPolygonF{device[0], device[1], device[2], device[1] + device[2] - device[0]}
            .boundingRect();
    if (!Finite(bounds) || !Spend(bounds, 4)) return;
    const QRectF src = source.intersected(QRectF(QPointF(0, 0), image.size()));
    // An empty source also ends here, before its width and height are used as divisors.
    if (src.isEmpty()) return;
    // Keep the target proportional to the part of the source that exists.
    const QPointF ux = (device[1] - device[0]) / source.width();
    const QPointF uy = (device[2] - device[0]) / source.height();
    // With a source from x -10, 40 wide, a 30-wide image and a target 80 wide, ux is 2 a pixel:
    // the origin moves 20 along and the target shrinks to 60.
    const QPointF o =
        device[0] + ux * (src.left() - source.left()) + uy * (src.top() - source.top());
    QPolygonF clipped{o, o + ux * src.width(), o + uy * src.height()};
    sink_.DrawImage(image, src, clipped, sinkRop);
}

void MetafilePlayer::AlphaBlend(const QImage& image, const QRectF& source, const QRectF& dest,
                                int constantAlpha) {
    if (image.isNull()) return;
    QImage blended = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // The constant alpha multiplies the alpha that pixels already have; values of 255 and above
    // skip this step, negative ones count as 0.
    if (constantAlpha < 255) {
        QImage faded(blended.size(), QImage::Format_ARGB32_Premultiplied);
        // A new QImage has undefined contents, so it must be cleared before anything is blended
        // onto it.
        faded.fill(Qt::transparent);
        QPainter p(&faded);
        p.setOpacity(std::clamp(constantAlpha, 0, 255) / 255.0);
        p.drawImage(0, 0, blended);
        p.end();
        blended = faded;
    }
    Blt(blended, source, dest, rop::kSrcCopyCode);
}

// Builds a strip one pixel thick with 256 steps, c1 at step 0 and c2 at step 255, and lets Blt
// stretch it. Since r is normalised, c1 lies at the smaller logical coordinate.
void MetafilePlayer::GradientRect(const QRectF& r, const QColor& c1, const QColor& c2,
                                  bool vertical) {
    QImage strip(vertical ? 1 : 256, vertical ? 256 : 1, QImage::Format_ARGB32);
    for (int i = 0; i < 256; ++i) {
        const double k = i / 255.0;
        const QColor c = QColor::fromRgbF(c1.redF() + (c2.redF() - c1.redF()) * k,
                                          c1.greenF() + (c2.greenF() - c1.greenF()) * k,
                                          c1.blueF() + (c2.blueF() - c1.blueF()) * k);
        strip.setPixel(vertical ? 0 : i, vertical ? i : 0, c.rgb());
    }
    Blt(strip, QRectF(0, 0, strip.width(), strip.height()), r.normalized(), rop::kSrcCopyCode);
}

void MetafilePlayer::GradientTriangle(const QPolygonF& tri, const QColor (&colors)[3]) {
    if (tri.size() < 3) return;
    const QTransform& t = Transform();
    const QPolygonF d = t.map(tri);
    const QRectF bounds = d.boundingRect();
    if (!Finite(bounds) || bounds.isEmpty()) return;
    // Shade at most 256 pixels a side; drawing stretches it over the triangle's bounds.
    const int w = std::clamp(static_cast<int>(std::ceil(bounds.width())), 1, 256);
    // Bounds of 1000 by 40.2 give an image of 256 by 41.
    const int h = std::clamp(static_cast<int>(std::ceil(bounds.height())), 1, 256);
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    const QPointF a = d[0], b = d[1], c = d[2];
    // Twice the signed area of the triangle. Near zero the corners lie on one line and the
    // divisions below would blow up.
    const double den = (b.y() - c.y()) * (a.x() - c.x()) + (c.x() - b.x()) * (a.y() - c.y());
    if (std::abs(den) < 1e-12) return;
    // Lets weights fall slightly below 0, so that pixels centred just outside an edge are still
    // shaded.
    const double margin = 1.0 / std::max(w, h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // The pixel's centre in device space: with left 100, width 512 and w 256, column 0 is
            // at 101.
            const QPointF p(bounds.left() + (x + 0.5) * bounds.width() / w,
                            bounds.top() + (y + 0.5) * bounds.height() / h);
            const double l1 =
                ((b.y() - c.y()) * (p.x() - c.x()) + (c.x() - b.x()) * (p.y() - c.y())) / den;
            const double l2 =
                ((c.y() - a.y()) * (p.x() - c.x()) + (a.x() - c.x()) * (p.y() - c.y())) / den;
            // The three weights add up to 1; at corner a, l1 is 1 and the others are 0.
            const double l3 = 1 - l1 - l2;
            if (l1 < -margin || l2 < -margin || l3 < -margin) continue;
            auto mix = [&](auto f) {
                // The margin admits negative weights, so a mix can leave the 0 to 1 range that
                // fromRgbF accepts.
                return std::clamp(l1 * f(colors[0]) + l2 * f(colors[1]) + l3 * f(colors[2]), 0.0,
                                  1.0);
            };
            img.setPixel(x, y,
                         QColor::fromRgbF(mix([](const QColor& q) { return q.redF(); }),
                                          mix([](const QColor& q) { return q.greenF(); }),
                                          mix([](const QColor& q) { return q.blueF(); }))
                             .rgb());
        }
    }
    if (!Spend(bounds, 3)) return;
    // The corners are already in device space; going through Blt would apply the transform twice.
    sink_.DrawImage(img, QRectF(0, 0, w, h),
                    QPolygonF{bounds.topLeft(), bounds.topRight(), bounds.bottomLeft()},
                    SinkRop::Copy);
}
