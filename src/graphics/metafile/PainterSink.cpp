#include "PainterSink.h"

#include <QFontMetricsF>
#include <QPaintEngine>
#include <algorithm>
#include <cmath>
#include <vector>

#include "PlayerGeometry.h"
#include "TextPlacement.h"

PainterSink::PainterSink(QPainter& painter, const QRectF& target, Edges edges)
    : painter_(painter), target_(target), hardEdges_(edges == Edges::Hard) {}

PainterSink::~PainterSink() {
    End();
}

void PainterSink::Begin(const QRectF& deviceFrame) {
    if (begun_) return;
    begun_ = true;
    painter_.save();
    outerTransform_ = painter_.worldTransform();
    if (painter_.hasClipping()) outerClip_ = painter_.clipPath();
    painter_.setClipRect(target_, Qt::IntersectClip);
    QTransform t;
    t.translate(target_.left(), target_.top());
    t.scale(target_.width() / deviceFrame.width(), target_.height() / deviceFrame.height());
    t.translate(-deviceFrame.left(), -deviceFrame.top());
    base_ = t * painter_.worldTransform();
    ResetState();
}

void PainterSink::End() {
    if (!begun_) return;
    begun_ = false;
    painter_.restore();
}

void PainterSink::ResetState() {
    painter_.setWorldTransform(base_);
    painter_.setRenderHint(QPainter::Antialiasing, !hardEdges_);
    painter_.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter_.setRenderHint(QPainter::TextAntialiasing, !hardEdges_);
    painter_.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter_.setOpacity(1);
}

void PainterSink::SetClip(const QPainterPath* clip) {
    if (clip)
        clip_ = *clip;
    else
        clip_.reset();
    ClipPainter(painter_, QPoint(0, 0));
    painter_.setWorldTransform(base_);
}

void PainterSink::ClipPainter(QPainter& painter, QPoint offset) const {
    // The caller's clip and the target rectangle always bound the drawing; a file's clip
    // narrows them further.
    const QTransform shift = QTransform::fromTranslate(-offset.x(), -offset.y());
    painter.setWorldTransform(outerTransform_ * shift);
    if (outerClip_) {
        painter.setClipPath(*outerClip_, Qt::ReplaceClip);
        painter.setClipRect(target_, Qt::IntersectClip);
    } else {
        painter.setClipRect(target_, Qt::ReplaceClip);
    }
    painter.setWorldTransform(base_ * shift);
    if (clip_) painter.setClipPath(*clip_, Qt::IntersectClip);
}

bool PainterSink::ApplyRop(SinkRop rop, QColor& color) {
    const bool rasterOps =
        painter_.paintEngine() && painter_.paintEngine()->hasFeature(QPaintEngine::RasterOpModes);
    QPainter::CompositionMode mode = QPainter::CompositionMode_SourceOver;
    switch (rop) {
        case SinkRop::Nop:
            return false;
        case SinkRop::Black:
            color = Qt::black;
            break;
        case SinkRop::White:
            color = Qt::white;
            break;
        case SinkRop::NotCopy:
            color = QColor(255 - color.red(), 255 - color.green(), 255 - color.blue());
            break;
        case SinkRop::Invert:
            mode = QPainter::RasterOp_NotDestination;
            break;
        case SinkRop::Xor:
            mode = QPainter::RasterOp_SourceXorDestination;
            break;
        case SinkRop::And:
            mode = QPainter::RasterOp_SourceAndDestination;
            break;
        case SinkRop::Or:
            mode = QPainter::RasterOp_SourceOrDestination;
            break;
        case SinkRop::AndInverted:
            mode = QPainter::RasterOp_NotSourceAndDestination;
            break;
        case SinkRop::Copy:
            break;
    }
    if (mode != QPainter::CompositionMode_SourceOver && !rasterOps) {
        // Devices without raster operations draw these as plain copies, except inversions,
        // which would otherwise paint over the drawing.
        if (rop == SinkRop::Invert || rop == SinkRop::And || rop == SinkRop::AndInverted)
            return false;
        mode = QPainter::CompositionMode_SourceOver;
    }
    painter_.setCompositionMode(mode);
    // Raster operations on antialiased edges would mix partial pixels twice.
    painter_.setRenderHint(QPainter::Antialiasing,
                           !hardEdges_ && mode == QPainter::CompositionMode_SourceOver);
    return true;
}

namespace {
constexpr int kMaxAntialiasedFillElements = 64;
}  // namespace

void PainterSink::PaintBrush(QPainter& painter, const QPainterPath& path, const SinkBrush& brush,
                             const QColor& color) {
    painter.setPen(Qt::NoPen);
    switch (brush.kind) {
        case SinkBrush::Kind::Solid:
            painter.setBrush(color);
            break;
        case SinkBrush::Kind::Hatch:
            if (brush.opaqueBackground) {
                painter.setBrush(brush.background);
                painter.drawPath(path);
            }
            painter.setBrush(QBrush(color, brush.hatch));
            break;
        case SinkBrush::Kind::Gradient:
            painter.setBrush(brush.gradient);
            break;
        case SinkBrush::Kind::Pattern:
            if (brush.pattern.isNull()) {
                painter.setBrush(color);
            } else {
                painter.setBrush(QBrush(brush.pattern));
            }
            break;
    }
    painter.drawPath(path);
}

void PainterSink::FillPath(const QPainterPath& path, const SinkBrush& brush) {
    QColor color = brush.color;
    if (!ApplyRop(brush.rop, color)) return;
    // The antialiasing rasterizer slows down sharply on long outlines that cross themselves many
    // times (seconds for a few hundred edges); such outlines are filled with hard edges.
    if (path.elementCount() > kMaxAntialiasedFillElements || brush.hardEdges)
        painter_.setRenderHint(QPainter::Antialiasing, false);
    PaintBrush(painter_, path, brush, color);
    ResetState();
}

void PainterSink::StrokePath(const QPainterPath& path, const SinkPen& pen) {
    QColor color = pen.color;
    if (!ApplyRop(pen.rop, color)) return;
    QPen p(color);
    // Drawn with hard edges, a line thinner than a pixel would leave no pixels at all; as on
    // the format's own devices, it takes one.
    const double scale =
        std::min(std::hypot(base_.m11(), base_.m12()), std::hypot(base_.m21(), base_.m22()));
    const bool hard = hardEdges_ || pen.hardEdges;
    if (pen.width <= 0 || (hard && pen.width * scale < 1)) {
        p.setWidthF(1);
        p.setCosmetic(true);
    } else {
        p.setWidthF(pen.width);
    }
    p.setCapStyle(pen.cap);
    p.setJoinStyle(pen.join);
    p.setMiterLimit(pen.miterLimit);
    if (pen.style == Qt::CustomDashLine && !pen.dashes.isEmpty())
        p.setDashPattern(pen.dashes);
    else
        p.setStyle(pen.style);
    painter_.setPen(p);
    painter_.setBrush(Qt::NoBrush);
    if ((path.elementCount() > kMaxAntialiasedFillElements && !p.isCosmetic()) || hard)
        painter_.setRenderHint(QPainter::Antialiasing, false);
    // A pixel-wide line stays a whole pixel at any size, while the raster engine fades a thinner
    // one by its width. In a picture drawn smaller than its natural size, the pixel-wide line
    // covers the share of a pixel that its width there (at least that one pixel) covers once
    // scaled down, as thinner lines do. Flood fills need their borders whole, and raster
    // operations cannot be faded.
    if (p.isCosmetic() && naturalScale_ < 1 && !hardEdges_ &&
        painter_.compositionMode() == QPainter::CompositionMode_SourceOver &&
        painter_.paintEngine() && painter_.paintEngine()->type() == QPaintEngine::Raster) {
        const double drawn = std::max(pen.width > 0 ? pen.width * scale : 0.0, naturalScale_);
        if (drawn < 1) painter_.setOpacity(drawn);
    }
    painter_.drawPath(path);
    ResetState();
}

void PainterSink::DrawText(const SinkText& t) {
    if (t.text.isEmpty()) return;
    const std::optional<TextPlacement> p = PlaceText(t, base_, hardEdges_);
    if (!p) return;
    painter_.setWorldTransform(p->local);
    if (t.opaqueBackground)
        painter_.fillRect(QRectF(p->x, p->y - p->ascent, p->width, p->ascent + p->descent),
                          t.background);
    painter_.setFont(p->font);
    painter_.setPen(t.color);
    if (p->starts.isEmpty()) {
        painter_.drawText(QPointF(p->x, p->y), t.text);
    } else {
        const QString& s = t.text;
        for (qsizetype i = 0; i < s.size(); ++i) {
            const qsizetype n = (s[i].isHighSurrogate() && i + 1 < s.size()) ? 2 : 1;
            painter_.drawText(QPointF(p->starts[i], p->y), s.mid(i, n));
            i += n - 1;
        }
    }
    ResetState();
}

void PainterSink::DrawImage(const QImage& image, const QRectF& source, const QPolygonF& target,
                            SinkRop rop) {
    if (image.isNull() || source.isEmpty() || target.size() < 3) return;
    QColor unused;
    QImage drawn = image;
    if (rop == SinkRop::NotCopy || rop == SinkRop::AndInverted) {
        drawn = image.convertToFormat(QImage::Format_RGB32);
        drawn.invertPixels();
        rop = rop == SinkRop::NotCopy ? SinkRop::Copy : SinkRop::And;
    }
    if (!ApplyRop(rop, unused)) return;
    const QPointF ux = (target[1] - target[0]) / source.width();
    const QPointF uy = (target[2] - target[0]) / source.height();
    QTransform t(ux.x(), ux.y(), uy.x(), uy.y(), target[0].x(), target[0].y());
    t = QTransform::fromTranslate(-source.left(), -source.top()) * t * base_;
    // Few source pixels spread over many: keep them sharp, as the format's own players do.
    const double scale = std::hypot(t.m11(), t.m12());
    painter_.setRenderHint(QPainter::SmoothPixmapTransform, scale < 3);
    painter_.setWorldTransform(t);
    painter_.drawImage(source, drawn, source);
    ResetState();
}

bool PainterSink::HoldsPixels(const QPainter& painter) {
    const auto* image = dynamic_cast<const QImage*>(painter.device());
    if (!image || image->isNull()) return false;
    switch (image->format()) {
        case QImage::Format_RGB32:
        case QImage::Format_ARGB32:
        case QImage::Format_ARGB32_Premultiplied:
            return true;
        default:
            return false;
    }
}

namespace {

// The pixels a flood fill looks at: 0 where the clip or the colour keeps it out, kOpen where it
// may go, kFilled where it has gone.
constexpr uint8_t kOpen = 0xff;
constexpr uint8_t kFilled = 1;
// The fill is painted in bands of rows, so that its own pixels take little memory however large
// the picture.
constexpr int kBandRows = 128;

}  // namespace

void PainterSink::FloodFill(QPointF point, const QColor& color, bool surface,
                            const SinkBrush& brush) {
    if (!begun_ || !HoldsPixels(painter_)) return;
    auto* image = static_cast<QImage*>(painter_.device());
    // Only where the picture may draw: its rectangle within the image, and the clips.
    QRectF bounds = outerTransform_.mapRect(target_);
    if (clip_) bounds = bounds.intersected(base_.mapRect(clip_->boundingRect()));
    if (!player_geometry::Finite(bounds)) return;
    const QRect area = bounds.toAlignedRect().intersected(image->rect());
    const QPointF at = base_.map(point);
    if (area.isEmpty() || !(at.x() >= area.left() && at.x() < area.right() + 1 &&
                            at.y() >= area.top() && at.y() < area.bottom() + 1))
        return;
    // The same pixel as a line through the point: on the border, or inside it.
    const int seedX = static_cast<int>(std::floor(at.x())) - area.left();
    const int seedY = static_cast<int>(std::floor(at.y())) - area.top();
    const int w = area.width(), h = area.height();

    QImage state(area.size(), QImage::Format_Alpha8);
    if (state.isNull()) return;
    state.fill(0);
    {
        QPainter clipper(&state);
        ClipPainter(clipper, area.topLeft());
        clipper.setWorldTransform(QTransform());
        clipper.fillRect(state.rect(), QColor(0, 0, 0, kOpen));
    }
    // Pixels are compared whole, as the format's devices compare them: drawn with hard edges,
    // a border is exactly its colour.
    const QRgb key = color.rgb() & RGB_MASK;
    const bool premultiplied = image->format() == QImage::Format_ARGB32_Premultiplied;
    const uchar* pixels = image->constBits() +
                          static_cast<qsizetype>(area.top()) * image->bytesPerLine() +
                          static_cast<qsizetype>(area.left()) * 4;
    const qsizetype pixelStride = image->bytesPerLine();
    uchar* states = state.bits();
    const qsizetype stateStride = state.bytesPerLine();
    // One pass marks the pixels the fill may take; the fill then reads only the marks.
    for (int y = 0; y < h; ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(pixels + y * pixelStride);
        uchar* marks = states + y * stateStride;
        for (int x = 0; x < w; ++x) {
            QRgb c = row[x];
            if (premultiplied && qAlpha(c) != 255) c = qUnpremultiply(c);
            if (((c & RGB_MASK) == key) != surface) marks[x] = 0;
        }
    }
    const auto inside = [&](int x, int y) { return states[y * stateStride + x] == kOpen; };
    if (!inside(seedX, seedY)) return;

    // Runs along rows: each filled run looks for the runs above and below it and stacks one
    // point of each. A pixel is filled once, and the stack holds at most a point per run.
    int left = seedX, right = seedX, top = seedY, bottom = seedY;
    std::vector<QPoint> stack{QPoint(seedX, seedY)};
    while (!stack.empty()) {
        const QPoint p = stack.back();
        stack.pop_back();
        const int y = p.y();
        if (!inside(p.x(), y)) continue;
        int l = p.x(), r = p.x();
        while (l > 0 && inside(l - 1, y)) --l;
        while (r < w - 1 && inside(r + 1, y)) ++r;
        std::fill(states + y * stateStride + l, states + y * stateStride + r + 1, kFilled);
        left = std::min(left, l);
        right = std::max(right, r);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
        for (const int ny : {y - 1, y + 1}) {
            if (ny < 0 || ny >= h) continue;
            bool inRun = false;
            for (int x = l; x <= r; ++x) {
                const bool in = inside(x, ny);
                if (in && !inRun) stack.emplace_back(x, ny);
                inRun = in;
            }
        }
    }

    // The brush is painted over the filled pixels only; around them the band holds what leaves
    // the picture as it is under the raster operation.
    QColor fill = brush.color;
    if (!ApplyRop(brush.rop, fill)) return;
    QPainter::CompositionMode mode = painter_.compositionMode();
    const bool invert = mode == QPainter::RasterOp_NotDestination;
    if (invert) mode = QPainter::RasterOp_SourceXorDestination;
    const QRgb neutral = mode == QPainter::RasterOp_SourceAndDestination ? 0xffffffff : 0;
    painter_.setCompositionMode(mode);
    painter_.setWorldTransform(QTransform());
    const int bandWidth = right - left + 1;
    for (int y0 = top; y0 <= bottom; y0 += kBandRows) {
        const int rows = std::min(kBandRows, bottom - y0 + 1);
        QImage band(bandWidth, rows, QImage::Format_ARGB32_Premultiplied);
        if (band.isNull()) break;
        const QPoint origin = area.topLeft() + QPoint(left, y0);
        if (invert) {
            band.fill(Qt::white);
        } else {
            band.fill(Qt::transparent);
            QPainter p(&band);
            const QTransform toBand = base_ * QTransform::fromTranslate(-origin.x(), -origin.y());
            bool invertible = false;
            const QTransform fromBand = toBand.inverted(&invertible);
            if (!invertible) break;
            p.setWorldTransform(toBand);
            QPainterPath all;
            all.addPolygon(fromBand.map(QPolygonF(QRectF(band.rect()))));
            PaintBrush(p, all, brush, fill);
        }
        for (int y = 0; y < rows; ++y) {
            const uint8_t* filled = states + (y0 + y) * stateStride + left;
            QRgb* out = reinterpret_cast<QRgb*>(band.scanLine(y));
            for (int x = 0; x < bandWidth; ++x)
                if (filled[x] != kFilled) out[x] = neutral;
        }
        painter_.drawImage(origin, band);
    }
    ResetState();
}
