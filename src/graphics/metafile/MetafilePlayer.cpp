// The player's drawing: shapes, lines, paths and regions, and the budget that bounds it.
#include "MetafilePlayer.h"

#include <QPainterPathStroker>
#include <algorithm>
#include <cmath>

#include "../Limits.h"
#include "GdiObjectKind.h"
#include "PlayerGeometry.h"

using namespace player_geometry;

// The sink's Begin runs here, so the sink must be ready for drawing and must outlive the player,
// which holds it by reference. A resolution that is zero, negative, infinite or NaN is replaced by
// 96 pixels per 25.4 mm.
MetafilePlayer::MetafilePlayer(MetafileSink& sink, const QRectF& deviceFrame, double pixelsPerMm)
    : sink_(sink),
      frame_(deviceFrame),
      pixelsPerMm_(pixelsPerMm > 0 && std::isfinite(pixelsPerMm) ? pixelsPerMm : 96 / 25.4) {
    state_.windowExt = QSizeF(1, 1);
    state_.viewportExt = QSizeF(1, 1);
    sink_.Begin(frame_);
}

// There is no destructor to do this, so whoever made the player must call it once drawing is over.
void MetafilePlayer::Finish() {
    sink_.End();
}

// ---- drawing helpers ----

bool MetafilePlayer::Spend(const QRectF& bounds, size_t points, double weight) {
    // The three limits are the number of drawings, their points, and the area they cover. A plain
    // fill of a quarter of the frame adds 0.25 to the coverage. A flood fill of weight 16 over the
    // whole frame adds 16, so 256 of them just reach 4096 and the next one goes past it.
    constexpr uint64_t kMaxOperations = 2'000'000;
    constexpr double kMaxCoverage = 4096;  // frames' worth of drawn area
    if (!alive_) return false;
    ++operations_;
    points_ += points;
    // Only the part inside the frame counts as area, but a drawing wholly outside still costs an
    // operation and its points. The area is divided by at least 1, so an empty frame cannot cause
    // a division by zero.
    const QRectF seen = bounds.intersected(frame_);
    const double frameArea = std::max(frame_.width() * frame_.height(), 1.0);
    if (seen.isValid()) coverage_ += weight * seen.width() * seen.height() / frameArea;
    // The drawing that crosses a limit is itself refused, and so is every later one, as nothing
    // here sets alive_ back to true.
    if (points_ > Limits::kMaxMetafilePoints || operations_ > kMaxOperations ||
        coverage_ > kMaxCoverage)
        alive_ = false;
    return alive_;
}

// A brush that MakeBrush turns down returns before Spend and costs no budget. The path is copied
// because the fill rule in force now has to be set on it.
void MetafilePlayer::FillDevice(const QPainterPath& path, const GdiBrush& brush) {
    SinkBrush b;
    if (!MakeBrush(brush, b)) return;
    // The box of the control points is quicker to find than the exact bounds and contains the
    // curves, so it may overstate the cost but not understate it.
    const QRectF bounds = path.controlPointRect();
    if (!Finite(bounds) || !Spend(bounds, path.elementCount())) return;
    QPainterPath p = path;
    p.setFillRule(FillRule());
    sink_.FillPath(p, b);
}

void MetafilePlayer::StrokeDevice(const QPainterPath& path) {
    if ((state_.pen.style & gdiobj::kPenStyleMask) == gdiobj::PenNull) return;
    SinkPen p = MakePen();
    // The box grows by the whole pen width on each side, although the line itself reaches out half
    // of it, which leaves room for caps and joins.
    const QRectF bounds = path.controlPointRect().adjusted(-p.width, -p.width, p.width, p.width);
    if (!Finite(bounds) || !Spend(bounds, path.elementCount())) return;
    sink_.StrokePath(path, p);
}

// The path being recorded is held in device space. A piece that is not finite, or that would take
// the path past four million elements, is dropped without ending playback. The close affects the
// last subpath only, so callers with several figures close each one first; closing a closed one
// again adds nothing.
void MetafilePlayer::PushPath(const QPainterPath& device, bool closed) {
    if (!Finite(device.controlPointRect()) && !device.isEmpty()) return;
    if (path_.elementCount() + device.elementCount() > 4'000'000) return;
    path_.addPath(device);
    if (closed) path_.closeSubpath();
}

// The shared end of most shape methods. Points are mapped at once, so a transform set later does
// not move what a path already holds. Outside a path the fill comes before the stroke, to keep the
// outline on top, and open shapes are not filled.
void MetafilePlayer::DrawShape(const QPainterPath& logical, bool closed) {
    if (!alive_) return;
    QPainterPath device = Transform().map(logical);
    if (inPath_) {
        PushPath(device, closed);
        return;
    }
    if (closed) FillDevice(device, state_.brush);
    StrokeDevice(device);
}

// ---- lines and shapes ----

void MetafilePlayer::MoveTo(QPointF p) {
    // The position stays in logical units, so it is mapped afresh by whatever transform is in
    // force when the next line starts from it.
    state_.position = p;
    if (inPath_) {
        const QPointF d = Map(p);
        if (std::isfinite(d.x()) && std::isfinite(d.y())) path_.moveTo(d);
    }
}

void MetafilePlayer::LineTo(QPointF p) {
    PolylineTo(QPolygonF{p});
}

void MetafilePlayer::Polyline(const QPolygonF& points) {
    if (points.size() < 2) return;
    QPainterPath path;
    path.addPolygon(points);
    DrawShape(path, false);
}

// In a path the lines are appended to path_ itself instead of going through DrawShape, whose
// separate path would start a new subpath and break the figure apart.
void MetafilePlayer::PolylineTo(const QPolygonF& points) {
    if (points.isEmpty()) return;
    if (inPath_) {
        const QTransform& t = Transform();
        // A move is added only when the path is empty or ends somewhere other than the current
        // position, for example after a transform change. An unconditional move would split a
        // continuing figure.
        if (path_.elementCount() == 0 || path_.currentPosition() != t.map(state_.position))
            path_.moveTo(t.map(state_.position));
        for (const QPointF& p : points) path_.lineTo(t.map(p));
    } else {
        QPolygonF all;
        all.reserve(points.size() + 1);
        // The current position is the first vertex, so a single point, as LineTo passes, makes a
        // complete line.
        all.append(state_.position);
        all += points;
        QPainterPath path;
        path.addPolygon(all);
        DrawShape(path, false);
    }
    state_.position = points.back();
}

void MetafilePlayer::Polygon(const QPolygonF& points) {
    if (points.size() < 2) return;
    QPainterPath path;
    path.addPolygon(points);
    path.closeSubpath();
    DrawShape(path, true);
}

// The polygons share one path, so the fill rule works across them: under the odd-even rule, a
// square inside another becomes a hole. Filled one by one, they would simply cover each other.
void MetafilePlayer::PolyPolygon(const QVector<QPolygonF>& polygons) {
    QPainterPath path;
    for (const QPolygonF& poly : polygons) {
        if (poly.size() < 2) continue;
        path.addPolygon(poly);
        path.closeSubpath();
    }
    if (!path.isEmpty()) DrawShape(path, true);
}

void MetafilePlayer::PolyPolyline(const QVector<QPolygonF>& lines) {
    QPainterPath path;
    for (const QPolygonF& line : lines)
        if (line.size() >= 2) path.addPolygon(line);
    if (!path.isEmpty()) DrawShape(path, false);
}

void MetafilePlayer::PolyBezier(const QPolygonF& points) {
    if (points.size() < 4) return;
    QPainterPath path(points[0]);
    // After the start point, each curve takes three points and leftovers are ignored. With 9
    // points, the curves use 1 to 3 and 4 to 6, and points 7 and 8 are dropped.
    for (qsizetype i = 1; i + 2 < points.size(); i += 3)
        path.cubicTo(points[i], points[i + 1], points[i + 2]);
    DrawShape(path, false);
}

void MetafilePlayer::PolyBezierTo(const QPolygonF& points) {
    if (points.size() < 3) return;
    if (inPath_) {
        const QTransform& t = Transform();
        if (path_.elementCount() == 0 || path_.currentPosition() != t.map(state_.position))
            path_.moveTo(t.map(state_.position));
        for (qsizetype i = 0; i + 2 < points.size(); i += 3)
            path_.cubicTo(t.map(points[i]), t.map(points[i + 1]), t.map(points[i + 2]));
    } else {
        QPainterPath path(state_.position);
        for (qsizetype i = 0; i + 2 < points.size(); i += 3)
            path.cubicTo(points[i], points[i + 1], points[i + 2]);
        DrawShape(path, false);
    }
    // The new position is the end of the last whole curve, not the last point given. With 8
    // points, (8 / 3) * 3 - 1 = 5, which is where the second curve ends. The size check above
    // keeps the index at 2 or more.
    state_.position = points[(points.size() / 3) * 3 - 1];
}

void MetafilePlayer::PolyDraw(const QPolygonF& points, const QVector<uint8_t>& types) {
    // The point types of PolyDraw.
    constexpr uint8_t kCloseFigure = 1, kLineTo = 2, kBezierTo = 4, kMoveTo = 6;
    QPainterPath path(state_.position);
    // The two lists may differ in length, so only points that have a type are used.
    const qsizetype n = std::min(points.size(), types.size());
    for (qsizetype i = 0; i < n; ++i) {
        // The lowest bit is a flag on top of the type: 3 is a line (2) that also closes the figure
        // (1).
        const uint8_t type = types[i] & ~kCloseFigure;
        if (type == kMoveTo) {
            path.moveTo(points[i]);
        } else if (type == kLineTo) {
            path.lineTo(points[i]);
        } else if (type == kBezierTo && i + 2 < n) {
            path.cubicTo(points[i], points[i + 1], points[i + 2]);
            // Skipping to the curve's third point also means that the close flag tested below is
            // the one on the curve's end point.
            i += 2;
        }
        if (types[i] & kCloseFigure) path.closeSubpath();
    }
    if (n > 0) state_.position = points[n - 1];
    DrawShape(path, false);
}

void MetafilePlayer::Rectangle(const QRectF& r) {
    QPainterPath path;
    path.addRect(r.normalized());
    DrawShape(path, true);
}

void MetafilePlayer::RoundRect(const QRectF& r, QSizeF corner) {
    QPainterPath path;
    const QRectF n = r.normalized();
    // The corner is given as a full ellipse's width and height, so it is halved into radii, each
    // kept within half a side. A corner 60 wide on a rectangle 40 wide gives min(30, 20) = 20.
    path.addRoundedRect(n, std::min(std::abs(corner.width()) / 2, n.width() / 2),
                        std::min(std::abs(corner.height()) / 2, n.height() / 2));
    DrawShape(path, true);
}

void MetafilePlayer::Ellipse(const QRectF& r) {
    QPainterPath path;
    path.addEllipse(r.normalized());
    DrawShape(path, true);
}

void MetafilePlayer::Arc(const QRectF& boxIn, QPointF start, QPointF end, ArcKind kind) {
    const QRectF box = boxIn.normalized();
    if (box.isEmpty()) return;
    const double a1 = EllipseAngle(box, start);
    const double a2 = EllipseAngle(box, end);
    // The direction is counterclockwise as seen on the device unless set otherwise; a mapping
    // that flips an axis reverses it in logical space.
    const bool flipped = Transform().determinant() < 0;
    // Counterclockwise holds when both flags are equal: the default direction on an unflipped
    // mapping, or the clockwise one on a flipped mapping, where the two reversals cancel out.
    const bool ccw = state_.arcClockwise == flipped;
    // The sweep is brought into the range above 0 up to 360. From 350 to 10 degrees
    // counterclockwise, 10 - 350 = -340 becomes 20; clockwise it is 340, negated below because
    // arcTo takes clockwise sweeps as negative.
    double sweep = ccw ? a2 - a1 : a1 - a2;
    while (sweep <= 0) sweep += 360;
    while (sweep > 360) sweep -= 360;
    // Equal angles mean the whole ellipse. Without this test, a rounding difference of a tiny
    // positive amount would leave an arc of almost no length.
    if (std::abs(a2 - a1) < 1e-9) sweep = 360;
    if (!ccw) sweep = -sweep;
    QPainterPath path;
    if (kind == ArcKind::Pie) {
        path.moveTo(box.center());
        path.arcTo(box, a1, sweep);
        path.closeSubpath();
    } else if (kind == ArcKind::ArcTo) {
        // Starting from the current position makes arcTo draw the line that joins it to the start
        // of the arc.
        path.moveTo(state_.position);
        path.arcTo(box, a1, sweep);
    } else {
        path.arcMoveTo(box, a1);
        path.arcTo(box, a1, sweep);
        if (kind == ArcKind::Chord) path.closeSubpath();
    }
    if (kind == ArcKind::ArcTo) state_.position = path.currentPosition();
    if (kind == ArcKind::ArcTo && inPath_) {
        const QTransform& t = Transform();
        // connectPath turns the first move of the added path into a line, so an empty path needs a
        // starting point first. It is read from element 0 because state_.position already holds
        // the arc's end.
        if (path_.elementCount() == 0) path_.moveTo(t.map(path.elementAt(0)));
        QPainterPath device = t.map(path);
        path_.connectPath(device);
        return;
    }
    DrawShape(path, kind == ArcKind::Chord || kind == ArcKind::Pie);
}

void MetafilePlayer::AngleArc(QPointF c, double radius, double startDeg, double sweepDeg) {
    if (!std::isfinite(radius) || !std::isfinite(startDeg) || !std::isfinite(sweepDeg)) return;
    // The sweep is held to ten turns either way.
    sweepDeg = std::clamp(sweepDeg, -3600.0, 3600.0);
    const QRectF box(c.x() - radius, c.y() - radius, 2 * radius, 2 * radius);
    const bool flipped = Transform().determinant() < 0;
    // A mapping that flips an axis would mirror the arc, so both the start and the sweep are
    // negated to keep its direction as seen on the device.
    const double sign = flipped ? -1 : 1;
    QPainterPath path(state_.position);
    path.arcTo(box, sign * startDeg, sign * sweepDeg);
    state_.position = path.currentPosition();
    DrawShape(path, false);
}

// The square is one device unit on a side whatever the mapping. It goes straight to FillDevice, so
// it is drawn at once even while a path is being recorded.
void MetafilePlayer::SetPixel(QPointF p, const QColor& color) {
    const QPointF d = Map(p);
    QPainterPath path;
    path.addRect(QRectF(d, QSizeF(1, 1)));
    GdiBrush b;
    b.color = color;
    FillDevice(path, b);
}

void MetafilePlayer::FloodFill(QPointF p, const QColor& color, bool surface) {
    // A flood fill reads, marks and writes every pixel of the picture that the clip lets it
    // reach, at many times the cost of a plain fill of them.
    constexpr double kFloodFillWeight = 16;
    SinkBrush b;
    if (!alive_ || !MakeBrush(state_.brush, b)) return;
    const QPointF d = Map(p);
    // The player holds no pixels and cannot know how far the fill will spread, so it charges for
    // the largest area possible, the frame cut down to the box of the clip.
    QRectF reach = frame_;
    if (state_.clip) reach = reach.intersected(state_.clip->controlPointRect());
    if (!std::isfinite(d.x()) || !std::isfinite(d.y()) || !Spend(reach, 1, kFloodFillWeight))
        return;
    sink_.FloodFill(d, color, surface, b);
}

// ---- paths ----

void MetafilePlayer::BeginPath() {
    path_ = QPainterPath();
    inPath_ = true;
}

// The finished path stays in path_ for the fill, stroke or clip that follows, whereas AbortPath
// throws it away.
void MetafilePlayer::EndPath() {
    inPath_ = false;
}

void MetafilePlayer::AbortPath() {
    path_ = QPainterPath();
    inPath_ = false;
}

void MetafilePlayer::CloseFigure() {
    if (inPath_) path_.closeSubpath();
}

// This also ends a path still being recorded. The path is used up, so a second call finds it
// empty, and it is already in device space, so it is not mapped again. The brush is the one
// selected now, not when the points were added.
void MetafilePlayer::FillPath() {
    inPath_ = false;
    QPainterPath p = path_;
    path_ = QPainterPath();
    FillDevice(p, state_.brush);
}

void MetafilePlayer::StrokePath() {
    inPath_ = false;
    QPainterPath p = path_;
    path_ = QPainterPath();
    StrokeDevice(p);
}

// The path is taken once for both steps; calling FillPath and then StrokePath would leave nothing
// to stroke.
void MetafilePlayer::StrokeAndFillPath() {
    inPath_ = false;
    QPainterPath p = path_;
    path_ = QPainterPath();
    FillDevice(p, state_.brush);
    StrokeDevice(p);
}

void MetafilePlayer::SelectClipPath(int mode) {
    inPath_ = false;
    QPainterPath p = path_;
    path_ = QPainterPath();
    // The fill rule decides which enclosed parts belong to the clip, so it is set before the path
    // is handed over as a region.
    p.setFillRule(FillRule());
    SelectClip(&p, mode);
}

void MetafilePlayer::FlattenPath() {
    QPainterPath flat;
    for (const QPolygonF& poly : path_.toSubpathPolygons()) flat.addPolygon(poly);
    path_ = flat;
}

void MetafilePlayer::WidenPath() {
    // Outlining a stroke is costly, so a very long path is left as it was.
    if (path_.elementCount() > 100000) return;
    SinkPen pen = MakePen();
    QPainterPathStroker stroker;
    // A pen of width 0 stands for a line one pixel wide, so the outline is made at least that
    // wide.
    stroker.setWidth(std::max(pen.width, 1.0));
    stroker.setCapStyle(pen.cap);
    stroker.setJoinStyle(pen.join);
    path_ = stroker.createStroke(path_);
}

// ---- regions ----

void MetafilePlayer::FillRegion(const QPainterPath& region, const GdiBrush& brush) {
    FillDevice(Transform().map(region), brush);
}

void MetafilePlayer::FrameRegion(const QPainterPath& logical, const GdiBrush& brush, QSizeF size) {
    // The frame is the region minus itself shrunk by the given width and height.
    const QPainterPath region = Transform().map(logical);
    // The size is logical and is scaled to device units: a width of 2 under a horizontal scale of
    // 3 gives 6.
    const double w = std::abs(size.width() * std::abs(Transform().m11()));
    const double h = std::abs(size.height() * std::abs(Transform().m22()));
    if (region.elementCount() > 20000) return;
    QPainterPath inner;
    for (const QPolygonF& poly : region.toFillPolygons()) {
        // Each polygon's box is shrunk on all sides: 100 by 50 with a frame of 6 leaves an inner
        // box of 88 by 38. A box too small to shrink gives no valid rectangle, so that polygon is
        // filled whole.
        const QRectF b = poly.boundingRect().adjusted(w, h, -w, -h);
        if (b.isValid()) inner.addRect(b);
    }
    FillDevice(region.subtracted(inner), brush);
}

void MetafilePlayer::InvertRegion(const QPainterPath& logical) {
    const QPainterPath region = Transform().map(logical);
    SinkBrush b;
    // The brush is built here rather than by MakeBrush, so the selected brush plays no part in the
    // inversion.
    b.rop = SinkRop::Invert;
    b.color = Qt::black;
    if (!Finite(region.controlPointRect()) ||
        !Spend(region.controlPointRect(), region.elementCount()))
        return;
    sink_.FillPath(region, b);
}

// ---- device-space drawing ----

void MetafilePlayer::FillDevicePath(const QPainterPath& path, const SinkBrush& brush) {
    const QRectF bounds = path.controlPointRect();
    if (path.isEmpty() || !Finite(bounds) || !Spend(bounds, path.elementCount())) return;
    sink_.FillPath(path, brush);
}

void MetafilePlayer::StrokeDevicePath(const QPainterPath& path, const SinkPen& pen) {
    // The cap applies to the budget's box alone, so an enormous width does not make the bounds
    // infinite and lose the line. The sink still gets the pen unchanged.
    const double w = std::min(pen.width, 1e6);
    const QRectF bounds = path.controlPointRect().adjusted(-w, -w, w, w);
    if (path.isEmpty() || !Finite(bounds) || !Spend(bounds, path.elementCount())) return;
    sink_.StrokePath(path, pen);
}

void MetafilePlayer::DrawDeviceText(const SinkText& text, const QRectF& bounds) {
    if (text.text.isEmpty() || !Finite(bounds) ||
        !Spend(bounds, static_cast<size_t>(text.text.size())))
        return;
    sink_.DrawText(text);
}

void MetafilePlayer::DrawDeviceImage(const QImage& image, const QRectF& source,
                                     const QPolygonF& target) {
    if (image.isNull() || target.size() < 3 || source.isEmpty()) return;
    // The fourth corner follows from the other three: (0,0), (10,0) and (0,5) give (10,5). A
    // slanted image would have its bounds understated without it.
    const QRectF bounds =
        QPolygonF{target[0], target[1], target[2], target[1] + target[2] - target[0]}
            .boundingRect();
    if (!Finite(bounds) || !Spend(bounds, 4)) return;
    sink_.DrawImage(image, source, target, SinkRop::Copy);
}

void MetafilePlayer::SetDeviceClip(const QPainterPath* clip) {
    // A clip that is not finite is ignored and the previous one stays in force.
    if (clip && !Finite(clip->controlPointRect())) return;
    sink_.SetClip(clip);
}
