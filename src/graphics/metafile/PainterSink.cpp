#include "PainterSink.h"

#include <QFontMetricsF>
#include <QPaintEngine>
#include <cmath>

PainterSink::PainterSink(QPainter& painter, const QRectF& target)
    : painter_(painter), target_(target) {}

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
    painter_.setRenderHint(QPainter::Antialiasing, true);
    painter_.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter_.setRenderHint(QPainter::TextAntialiasing, true);
    painter_.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter_.setOpacity(1);
}

void PainterSink::SetClip(const QPainterPath* clip) {
    // The caller's clip and the target rectangle always bound the drawing; a file's clip
    // narrows them further.
    painter_.setWorldTransform(outerTransform_);
    if (outerClip_) {
        painter_.setClipPath(*outerClip_, Qt::ReplaceClip);
        painter_.setClipRect(target_, Qt::IntersectClip);
    } else {
        painter_.setClipRect(target_, Qt::ReplaceClip);
    }
    painter_.setWorldTransform(base_);
    if (clip) painter_.setClipPath(*clip, Qt::IntersectClip);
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
    painter_.setRenderHint(QPainter::Antialiasing, mode == QPainter::CompositionMode_SourceOver);
    return true;
}

namespace {
constexpr int kMaxAntialiasedFillElements = 64;
}  // namespace

void PainterSink::FillPath(const QPainterPath& path, const SinkBrush& brush) {
    QColor color = brush.color;
    if (!ApplyRop(brush.rop, color)) return;
    painter_.setPen(Qt::NoPen);
    switch (brush.kind) {
        case SinkBrush::Kind::Solid:
            painter_.setBrush(color);
            break;
        case SinkBrush::Kind::Hatch:
            if (brush.opaqueBackground) {
                painter_.setBrush(brush.background);
                painter_.drawPath(path);
            }
            painter_.setBrush(QBrush(color, brush.hatch));
            break;
        case SinkBrush::Kind::Gradient:
            painter_.setBrush(brush.gradient);
            break;
        case SinkBrush::Kind::Pattern:
            if (brush.pattern.isNull()) {
                painter_.setBrush(color);
            } else {
                painter_.setBrush(QBrush(brush.pattern));
            }
            break;
    }
    // The antialiasing rasterizer slows down sharply on long outlines that cross themselves many
    // times (seconds for a few hundred edges); such outlines are filled with hard edges.
    if (path.elementCount() > kMaxAntialiasedFillElements)
        painter_.setRenderHint(QPainter::Antialiasing, false);
    painter_.drawPath(path);
    ResetState();
}

void PainterSink::StrokePath(const QPainterPath& path, const SinkPen& pen) {
    QColor color = pen.color;
    if (!ApplyRop(pen.rop, color)) return;
    QPen p(color);
    if (pen.width <= 0) {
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
    if (path.elementCount() > kMaxAntialiasedFillElements && !p.isCosmetic())
        painter_.setRenderHint(QPainter::Antialiasing, false);
    painter_.drawPath(path);
    ResetState();
}

void PainterSink::DrawText(const SinkText& t) {
    if (t.text.isEmpty()) return;
    const QPointF origin = base_.map(t.origin);
    const double sx = std::hypot(base_.m11(), base_.m12());
    const double sy = std::hypot(base_.m21(), base_.m22());
    const double px = t.pixelHeight * sy;
    if (!(px >= 0.5) || px > 20000 || !(sx > 0) || !(sy > 0)) return;
    QFont font = t.font;
    const int ipx = std::max(1, static_cast<int>(std::lround(px)));
    font.setPixelSize(ipx);
    const double ky = px / ipx;
    const double kx = ky * t.xScale * (sx / sy);
    if (!(kx > 0) || !std::isfinite(kx)) return;

    QTransform local;
    local.translate(origin.x(), origin.y());
    local.rotate(-t.angle);
    local.scale(kx, ky);

    QFontMetricsF metrics(font);
    double width = 0;
    QVector<double> advances;
    if (!t.advances.isEmpty()) {
        advances.reserve(t.advances.size());
        for (double a : t.advances) {
            advances.append(a * sx / kx);
            width += advances.back();
        }
    } else {
        width = metrics.horizontalAdvance(t.text);
    }
    double x = 0;
    if (t.hAlign == 1) x = -width;
    if (t.hAlign == 2) x = -width / 2;
    double y = 0;
    if (t.vAlign == 0) y = metrics.ascent();
    if (t.vAlign == 1) y = -metrics.descent();

    painter_.setWorldTransform(local);
    if (t.opaqueBackground)
        painter_.fillRect(
            QRectF(x, y - metrics.ascent(), width, metrics.ascent() + metrics.descent()),
            t.background);
    painter_.setFont(font);
    painter_.setPen(t.color);
    if (advances.isEmpty()) {
        painter_.drawText(QPointF(x, y), t.text);
    } else {
        const QString& s = t.text;
        for (qsizetype i = 0; i < s.size(); ++i) {
            qsizetype n = (s[i].isHighSurrogate() && i + 1 < s.size()) ? 2 : 1;
            painter_.drawText(QPointF(x, y), s.mid(i, n));
            for (qsizetype k = 0; k < n && i + k < advances.size(); ++k) x += advances[i + k];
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
