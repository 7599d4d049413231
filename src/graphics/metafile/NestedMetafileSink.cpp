/*
 * Forwards drawing to another sink after mapping it through one transform, whose axis scales and
 * rotation are worked out once in the constructor. Begin only sets the clip and End does nothing,
 * so the outer picture stays open.
 */
#include "NestedMetafileSink.h"

#include <cmath>

NestedMetafileSink::NestedMetafileSink(MetafileSink& outer, const QTransform& t,
                                       const std::optional<QPainterPath>& clip)
    : outer_(outer), t_(t), clip_(clip) {
    const QPointF ex = t.map(QPointF(1, 0)) - t.map(QPointF(0, 0));
    const QPointF ey = t.map(QPointF(0, 1)) - t.map(QPointF(0, 0));
    sx_ = std::hypot(ex.x(), ex.y());
    sy_ = std::hypot(ey.x(), ey.y());
    // The sign is turned because device y grows downwards while text angles run counterclockwise.
    angle_ = std::atan2(-ex.y(), ex.x()) * 180 / M_PI;
}

void NestedMetafileSink::SetClip(const QPainterPath* clip) {
    if (!clip) {
        outer_.SetClip(clip_ ? &*clip_ : nullptr);
        return;
    }
    QPainterPath p = t_.map(*clip);
    if (clip_) p = clip_->intersected(p);
    outer_.SetClip(&p);
}

void NestedMetafileSink::FillPath(const QPainterPath& path, const SinkBrush& brush) {
    QPainterPath p = t_.map(path);
    p.setFillRule(path.fillRule());
    SinkBrush b = brush;
    // The gradient's own transform applies first, then the nested mapping.
    if (b.kind == SinkBrush::Kind::Gradient) b.gradient.setTransform(b.gradient.transform() * t_);
    outer_.FillPath(p, b);
}

void NestedMetafileSink::StrokePath(const QPainterPath& path, const SinkPen& pen) {
    SinkPen p = pen;
    // One width must serve both axes, so it takes their geometric mean: scales 2 and 8 give 4.
    p.width *= std::sqrt(sx_ * sy_);
    outer_.StrokePath(t_.map(path), p);
}

void NestedMetafileSink::DrawText(const SinkText& text) {
    SinkText t = text;
    t.origin = t_.map(text.origin);
    t.pixelHeight *= sy_;
    // The height already carries sy_, so scales 2 and 4 halve xScale.
    if (sy_ > 0) t.xScale *= sx_ / sy_;
    t.angle += angle_;
    for (double& a : t.advances) a *= sx_;
    outer_.DrawText(t);
}

void NestedMetafileSink::DrawImage(const QImage& image, const QRectF& source,
                                   const QPolygonF& target, SinkRop rop) {
    outer_.DrawImage(image, source, t_.map(target), rop);
}
