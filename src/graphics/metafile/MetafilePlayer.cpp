#include "MetafilePlayer.h"

#include <QPainter>
#include <QPainterPathStroker>
#include <algorithm>
#include <cmath>

#include "../Limits.h"
#include "MetafileFont.h"
#include "TextDecoding.h"

namespace {

constexpr double kMaxCoordinate = 1e8;

bool Finite(const QRectF& r) {
    return std::isfinite(r.left()) && std::isfinite(r.top()) && std::isfinite(r.right()) &&
           std::isfinite(r.bottom()) && std::abs(r.left()) < kMaxCoordinate &&
           std::abs(r.right()) < kMaxCoordinate && std::abs(r.top()) < kMaxCoordinate &&
           std::abs(r.bottom()) < kMaxCoordinate;
}

double SafeExtent(double v) {
    return (std::isfinite(v) && std::abs(v) > 1e-9) ? v : 1.0;
}

// The parametric angle (degrees, counterclockwise with y down) at which the line from the
// centre of box towards p meets the ellipse.
double EllipseAngle(const QRectF& box, QPointF p) {
    const QPointF c = box.center();
    const double rx = std::max(std::abs(box.width()) / 2, 1e-9);
    const double ry = std::max(std::abs(box.height()) / 2, 1e-9);
    return std::atan2(-(p.y() - c.y()) / ry, (p.x() - c.x()) / rx) * 180.0 / M_PI;
}

// The stock brushes: white, light grey, grey, dark grey, black, null, and the DC brush (white).
bool StockBrush(uint32_t id, GdiBrush& brush) {
    static const QRgb kColors[] = {0xffffffff, 0xffc0c0c0, 0xff808080, 0xff404040, 0xff000000};
    if (id > 5 && id != 18) return false;
    brush = GdiBrush();
    brush.style = id == 5 ? GdiBrush::Null : GdiBrush::Solid;
    brush.color = id < 5 ? QColor(kColors[id]) : id == 5 ? QColor(Qt::black) : QColor(Qt::white);
    return true;
}

}  // namespace

MetafilePlayer::MetafilePlayer(MetafileSink& sink, const QRectF& deviceFrame, double pixelsPerMm)
    : sink_(sink),
      frame_(deviceFrame),
      pixelsPerMm_(pixelsPerMm > 0 && std::isfinite(pixelsPerMm) ? pixelsPerMm : 96 / 25.4) {
    state_.windowExt = QSizeF(1, 1);
    state_.viewportExt = QSizeF(1, 1);
    sink_.Begin(frame_);
}

void MetafilePlayer::Finish() {
    sink_.End();
}

const QTransform& MetafilePlayer::Transform() {
    if (transformValid_) return transform_;
    double sx = 1, sy = 1;
    QPointF wo = state_.windowOrg, vo = state_.viewportOrg;
    if (windowToFrame_) {
        sx = frame_.width() / SafeExtent(state_.windowExt.width());
        sy = frame_.height() / SafeExtent(state_.windowExt.height());
        vo = frame_.topLeft();
    } else {
        switch (state_.mapMode) {
            case PlayerState::LoMetric:
                sx = pixelsPerMm_ * 0.1;
                sy = -sx;
                break;
            case PlayerState::HiMetric:
                sx = pixelsPerMm_ * 0.01;
                sy = -sx;
                break;
            case PlayerState::LoEnglish:
                sx = pixelsPerMm_ * 0.254;
                sy = -sx;
                break;
            case PlayerState::HiEnglish:
                sx = pixelsPerMm_ * 0.0254;
                sy = -sx;
                break;
            case PlayerState::Twips:
                sx = pixelsPerMm_ * 25.4 / 1440;
                sy = -sx;
                break;
            case PlayerState::Isotropic: {
                sx = state_.viewportExt.width() / SafeExtent(state_.windowExt.width());
                sy = state_.viewportExt.height() / SafeExtent(state_.windowExt.height());
                const double m = std::min(std::abs(sx), std::abs(sy));
                sx = std::copysign(m, sx);
                sy = std::copysign(m, sy);
                break;
            }
            case PlayerState::Anisotropic:
                sx = state_.viewportExt.width() / SafeExtent(state_.windowExt.width());
                sy = state_.viewportExt.height() / SafeExtent(state_.windowExt.height());
                break;
            default:
                break;
        }
    }
    pageMirrorsX_ = sx < 0;
    QTransform page(sx, 0, 0, sy, vo.x() - wo.x() * sx, vo.y() - wo.y() * sy);
    transform_ = state_.world * page;
    if (!std::isfinite(transform_.determinant()) || !std::isfinite(transform_.dx()) ||
        !std::isfinite(transform_.dy()) || transform_.determinant() == 0)
        transform_ = page.isInvertible() ? page : QTransform();
    transformValid_ = true;
    return transform_;
}

double MetafilePlayer::DeviceScale() {
    return std::sqrt(std::abs(Transform().determinant()));
}

QPainterPath MetafilePlayer::FrameRect() const {
    // Stands for "everywhere" when a clip must be complemented.
    QPainterPath p;
    const double m = std::max(frame_.width(), frame_.height()) * 4 + 1000;
    p.addRect(frame_.adjusted(-m, -m, m, m));
    return p;
}

Qt::FillRule MetafilePlayer::FillRule() const {
    return state_.polyFillMode == 2 ? Qt::WindingFill : Qt::OddEvenFill;
}

// ---- state ----

void MetafilePlayer::SaveDC() {
    if (saved_.size() >= Limits::kMaxMetafileSaveDepth) return;
    saved_.push_back(state_);
}

void MetafilePlayer::RestoreDC(int n) {
    size_t target;
    if (n < 0) {
        const size_t back = static_cast<size_t>(-static_cast<int64_t>(n));
        if (back > saved_.size()) return;
        target = saved_.size() - back;
    } else {
        if (n == 0 || static_cast<size_t>(n) > saved_.size()) return;
        target = static_cast<size_t>(n) - 1;
    }
    state_ = saved_[target];
    saved_.resize(target);
    InvalidateTransform();
    ApplyClip();
}

void MetafilePlayer::SetMapMode(int mode) {
    if (mode < PlayerState::Text || mode > PlayerState::Anisotropic) return;
    state_.mapMode = mode;
    InvalidateTransform();
}

void MetafilePlayer::SetWindowOrg(QPointF p) {
    state_.windowOrg = p;
    InvalidateTransform();
}
void MetafilePlayer::SetWindowExt(QSizeF s) {
    if (s.width() == 0 || s.height() == 0) return;
    state_.windowExt = s;
    InvalidateTransform();
}
void MetafilePlayer::SetViewportOrg(QPointF p) {
    state_.viewportOrg = p;
    InvalidateTransform();
}
void MetafilePlayer::SetViewportExt(QSizeF s) {
    if (s.width() == 0 || s.height() == 0) return;
    state_.viewportExt = s;
    InvalidateTransform();
}

void MetafilePlayer::ScaleWindowExt(double xNum, double xDen, double yNum, double yDen) {
    if (xDen == 0 || yDen == 0 || xNum == 0 || yNum == 0) return;
    SetWindowExt(
        QSizeF(state_.windowExt.width() * xNum / xDen, state_.windowExt.height() * yNum / yDen));
}

void MetafilePlayer::ScaleViewportExt(double xNum, double xDen, double yNum, double yDen) {
    if (xDen == 0 || yDen == 0 || xNum == 0 || yNum == 0) return;
    SetViewportExt(QSizeF(state_.viewportExt.width() * xNum / xDen,
                          state_.viewportExt.height() * yNum / yDen));
}

void MetafilePlayer::SetWorldTransform(const QTransform& t) {
    if (!t.isInvertible() || !std::isfinite(t.determinant())) return;
    state_.world = t;
    InvalidateTransform();
}

void MetafilePlayer::ModifyWorldTransform(const QTransform& t, int mode) {
    switch (mode) {
        case 1:
            state_.world = QTransform();
            break;
        case 2:
            SetWorldTransform(t * state_.world);
            return;
        case 3:
            SetWorldTransform(state_.world * t);
            return;
        case 4:
            SetWorldTransform(t);
            return;
        default:
            return;
    }
    InvalidateTransform();
}

// ---- objects ----

void MetafilePlayer::PutObject(uint32_t index, GdiObject object) {
    if (index >= Limits::kMaxMetafileObjects) return;
    if (index >= objects_.size()) objects_.resize(index + 1);
    objects_[index] = std::move(object);
}

int MetafilePlayer::AddObject(GdiObject object) {
    for (size_t i = 0; i < objects_.size(); ++i) {
        if (objects_[i].kind == GdiObject::Kind::Empty) {
            objects_[i] = std::move(object);
            return static_cast<int>(i);
        }
    }
    if (objects_.size() >= Limits::kMaxMetafileObjects) return -1;
    objects_.push_back(std::move(object));
    return static_cast<int>(objects_.size() - 1);
}

const GdiObject* MetafilePlayer::Object(uint32_t index) const {
    if (index >= objects_.size() || objects_[index].kind == GdiObject::Kind::Empty) return nullptr;
    return &objects_[index];
}

bool MetafilePlayer::BrushAt(uint32_t index, GdiBrush& brush) {
    if (index & 0x80000000u) return StockBrush(index & 0x7fffffffu, brush);
    const GdiObject* o = Object(index);
    if (!o || o->kind != GdiObject::Kind::Brush) return false;
    brush = o->brush;
    return true;
}

void MetafilePlayer::SelectObject(uint32_t index) {
    if (index & 0x80000000u) {
        SelectStockObject(index & 0x7fffffffu);
        return;
    }
    const GdiObject* o = Object(index);
    if (!o) return;
    switch (o->kind) {
        case GdiObject::Kind::Pen:
            state_.pen = o->pen;
            break;
        case GdiObject::Kind::Brush:
            state_.brush = o->brush;
            break;
        case GdiObject::Kind::Font:
            state_.font = o->font;
            break;
        case GdiObject::Kind::Region: {
            // Selecting a region makes it the clip (regions of a WMF are logical).
            QPainterPath device = Transform().map(o->region);
            SelectClip(&device, 5);
            break;
        }
        default:
            break;
    }
}

void MetafilePlayer::SelectStockObject(uint32_t id) {
    if (StockBrush(id, state_.brush)) return;
    switch (id) {
        case 6:
            state_.pen = GdiPen();
            state_.pen.color = Qt::white;
            break;
        case 7:
            state_.pen = GdiPen();
            break;
        case 8:
            state_.pen = GdiPen();
            state_.pen.style = 5;
            break;
        case 10:
        case 11:
        case 12:
        case 13:
        case 14:
        case 16:
        case 17:
            state_.font = GdiFont();
            break;
        case 19:
            state_.pen = GdiPen();
            break;
        default:
            break;
    }
}

void MetafilePlayer::DeleteObject(uint32_t index) {
    if (index < objects_.size()) objects_[index] = GdiObject();
}

// ---- clipping ----

void MetafilePlayer::ApplyClip() {
    sink_.SetClip(state_.clip ? &*state_.clip : nullptr);
}

void MetafilePlayer::IntersectClipRect(const QRectF& r) {
    QPainterPath p;
    p.addRect(r.normalized());
    QPainterPath device = Transform().map(p);
    SelectClip(&device, 1);
}

void MetafilePlayer::ExcludeClipRect(const QRectF& r) {
    QPainterPath p;
    p.addRect(r.normalized());
    QPainterPath device = Transform().map(p);
    SelectClip(&device, 4);
}

void MetafilePlayer::SelectClip(const QPainterPath* region, int mode) {
    // Boolean operations on paths grow with their size; a clip past this is kept as its bounds.
    constexpr int kMaxClipElements = 20000;
    if (!region) {
        if (mode == 5) {
            state_.clip.reset();
            ApplyClip();
        }
        return;
    }
    if (!Finite(region->boundingRect())) return;
    QPainterPath r = *region;
    r.setFillRule(Qt::WindingFill);
    const std::optional<QPainterPath>& cur = state_.clip;
    std::optional<QPainterPath> result;
    switch (mode) {
        case 1:
            result = cur ? cur->intersected(r) : r;
            break;
        case 2:
            if (cur) result = cur->united(r);
            break;
        case 3: {
            QPainterPath base = cur ? *cur : FrameRect();
            result = base.united(r).subtracted(base.intersected(r));
            break;
        }
        case 4:
            result = (cur ? *cur : FrameRect()).subtracted(r);
            break;
        case 5:
            result = r;
            break;
        default:
            return;
    }
    if (result && result->elementCount() > kMaxClipElements) {
        QPainterPath bounds;
        bounds.addRect(result->boundingRect());
        result = bounds;
    }
    state_.clip = result;
    ApplyClip();
}

void MetafilePlayer::OffsetClip(QPointF offset) {
    if (!state_.clip) return;
    const QPointF d = Map(offset) - Map(QPointF(0, 0));
    if (!std::isfinite(d.x()) || !std::isfinite(d.y())) return;
    state_.clip->translate(d);
    ApplyClip();
}

// ---- drawing helpers ----

bool MetafilePlayer::Spend(const QRectF& bounds, size_t points) {
    constexpr uint64_t kMaxOperations = 2'000'000;
    constexpr double kMaxCoverage = 4096;  // frames' worth of drawn area
    if (!alive_) return false;
    ++operations_;
    points_ += points;
    const QRectF seen = bounds.intersected(frame_);
    const double frameArea = std::max(frame_.width() * frame_.height(), 1.0);
    if (seen.isValid()) coverage_ += seen.width() * seen.height() / frameArea;
    if (points_ > Limits::kMaxMetafilePoints || operations_ > kMaxOperations ||
        coverage_ > kMaxCoverage)
        alive_ = false;
    return alive_;
}

SinkRop MetafilePlayer::Rop2() const {
    switch (state_.rop2) {
        case 1:
            return SinkRop::Black;
        case 3:
            return SinkRop::AndInverted;
        case 4:
            return SinkRop::NotCopy;
        case 6:
            return SinkRop::Invert;
        case 7:
            return SinkRop::Xor;
        case 9:
            return SinkRop::And;
        case 11:
            return SinkRop::Nop;
        case 15:
            return SinkRop::Or;
        case 16:
            return SinkRop::White;
        default:
            return SinkRop::Copy;
    }
}

SinkPen MetafilePlayer::MakePen() {
    const GdiPen& g = state_.pen;
    SinkPen p;
    p.color = g.color;
    p.rop = Rop2();
    const uint32_t style = g.style & 0xf;
    const bool geometric = (g.style & 0x10000) != 0;
    double width = g.width * DeviceScale();
    if (!std::isfinite(width) || width > 1e6) width = 1e6;
    // A zero width is one device pixel whatever the mapping; others scale with the drawing.
    if (g.width <= 0) width = 0;
    p.width = width;
    switch (g.style & 0xf00) {
        case 0x100:
            p.cap = Qt::SquareCap;
            break;
        case 0x200:
            p.cap = Qt::FlatCap;
            break;
        default:
            p.cap = Qt::RoundCap;
            break;
    }
    switch (g.style & 0xf000) {
        case 0x1000:
            p.join = Qt::BevelJoin;
            break;
        case 0x2000:
            p.join = Qt::MiterJoin;
            break;
        default:
            p.join = Qt::RoundJoin;
            break;
    }
    p.miterLimit = state_.miterLimit;
    // Dashes: a thin pen uses the display's fixed dash lengths, a geometric pen lengths in
    // multiples of its width; a thick pen made by CreatePen draws solid.
    const bool thin = width < 1.5;
    if (style >= 1 && style <= 4 && (thin || geometric || g.extended)) {
        static const QVector<qreal> kThin[] = {{18, 6}, {3, 3}, {9, 6, 3, 6}, {9, 3, 3, 3, 3, 3}};
        static const QVector<qreal> kWide[] = {{3, 1}, {1, 1}, {3, 1, 1, 1}, {3, 1, 1, 1, 1, 1}};
        p.style = Qt::CustomDashLine;
        p.dashes = thin ? kThin[style - 1] : kWide[style - 1];
        // Thin pens dash in device pixels; Qt counts in pen widths.
        if (thin && width > 0)
            for (qreal& d : p.dashes) d /= width;
        if (!thin && p.cap != Qt::FlatCap) {
            // Qt adds the caps to every dash; GDI's lengths include them.
            for (int i = 0; i < p.dashes.size(); i += 2)
                p.dashes[i] = std::max(p.dashes[i] - 1, 0.01);
            for (int i = 1; i < p.dashes.size(); i += 2) p.dashes[i] += 1;
        }
    } else if (style == 8) {
        p.style = Qt::CustomDashLine;
        p.dashes = {1, 1};
    } else if (style == 7 && !g.userDashes.isEmpty()) {
        const double unit = width > 0 ? width : 1.0;
        QVector<qreal> d;
        for (double v : g.userDashes) d.append(std::clamp(v * DeviceScale() / unit, 0.01, 1e4));
        if (d.size() % 2) d.append(d.back());
        p.style = Qt::CustomDashLine;
        p.dashes = d;
    }
    return p;
}

bool MetafilePlayer::MakeBrush(const GdiBrush& b, SinkBrush& out) {
    out.rop = Rop2();
    out.color = b.color;
    out.background = state_.bkColor;
    out.opaqueBackground = state_.bkMode == 2;
    switch (b.style) {
        case GdiBrush::Null:
            return false;
        case GdiBrush::Hatched:
            out.kind = SinkBrush::Kind::Hatch;
            switch (b.hatch) {
                case 0:
                    out.hatch = Qt::HorPattern;
                    break;
                case 1:
                    out.hatch = Qt::VerPattern;
                    break;
                case 2:
                    out.hatch = Qt::FDiagPattern;
                    break;
                case 3:
                    out.hatch = Qt::BDiagPattern;
                    break;
                case 4:
                    out.hatch = Qt::CrossPattern;
                    break;
                case 5:
                    out.hatch = Qt::DiagCrossPattern;
                    break;
                default:
                    out.kind = SinkBrush::Kind::Solid;
                    break;
            }
            return true;
        case GdiBrush::Pattern:
        case GdiBrush::DibPattern:
        case GdiBrush::DibPatternPt:
            if (b.pattern.isNull()) {
                out.kind = SinkBrush::Kind::Solid;
                return true;
            }
            out.kind = SinkBrush::Kind::Pattern;
            out.pattern = b.pattern;
            if (b.monochrome && b.pattern.colorCount() == 2) {
                out.pattern.setColor(0, state_.textColor.rgb());
                out.pattern.setColor(1, state_.bkColor.rgb());
            }
            return true;
        default:
            out.kind = SinkBrush::Kind::Solid;
            return true;
    }
}

void MetafilePlayer::FillDevice(const QPainterPath& path, const GdiBrush& brush) {
    SinkBrush b;
    if (!MakeBrush(brush, b)) return;
    const QRectF bounds = path.controlPointRect();
    if (!Finite(bounds) || !Spend(bounds, path.elementCount())) return;
    QPainterPath p = path;
    p.setFillRule(FillRule());
    sink_.FillPath(p, b);
}

void MetafilePlayer::StrokeDevice(const QPainterPath& path) {
    if ((state_.pen.style & 0xf) == 5) return;
    SinkPen p = MakePen();
    const QRectF bounds = path.controlPointRect().adjusted(-p.width, -p.width, p.width, p.width);
    if (!Finite(bounds) || !Spend(bounds, path.elementCount())) return;
    sink_.StrokePath(path, p);
}

void MetafilePlayer::PushPath(const QPainterPath& device, bool closed) {
    if (!Finite(device.controlPointRect()) && !device.isEmpty()) return;
    if (path_.elementCount() + device.elementCount() > 4'000'000) return;
    path_.addPath(device);
    if (closed) path_.closeSubpath();
}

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

void MetafilePlayer::PolylineTo(const QPolygonF& points) {
    if (points.isEmpty()) return;
    if (inPath_) {
        const QTransform& t = Transform();
        if (path_.elementCount() == 0 || path_.currentPosition() != t.map(state_.position))
            path_.moveTo(t.map(state_.position));
        for (const QPointF& p : points) path_.lineTo(t.map(p));
    } else {
        QPolygonF all;
        all.reserve(points.size() + 1);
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
    state_.position = points[(points.size() / 3) * 3 - 1];
}

void MetafilePlayer::PolyDraw(const QPolygonF& points, const QVector<uint8_t>& types) {
    QPainterPath path(state_.position);
    const qsizetype n = std::min(points.size(), types.size());
    for (qsizetype i = 0; i < n; ++i) {
        const uint8_t type = types[i] & ~1u;
        if (type == 6) {
            path.moveTo(points[i]);
        } else if (type == 2) {
            path.lineTo(points[i]);
        } else if (type == 4 && i + 2 < n) {
            path.cubicTo(points[i], points[i + 1], points[i + 2]);
            i += 2;
        }
        if (types[i] & 1) path.closeSubpath();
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
    const bool ccw = state_.arcClockwise == flipped;
    double sweep = ccw ? a2 - a1 : a1 - a2;
    while (sweep <= 0) sweep += 360;
    while (sweep > 360) sweep -= 360;
    if (std::abs(a2 - a1) < 1e-9) sweep = 360;
    if (!ccw) sweep = -sweep;
    QPainterPath path;
    if (kind == ArcKind::Pie) {
        path.moveTo(box.center());
        path.arcTo(box, a1, sweep);
        path.closeSubpath();
    } else if (kind == ArcKind::ArcTo) {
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
        if (path_.elementCount() == 0) path_.moveTo(t.map(path.elementAt(0)));
        QPainterPath device = t.map(path);
        path_.connectPath(device);
        return;
    }
    DrawShape(path, kind == ArcKind::Chord || kind == ArcKind::Pie);
}

void MetafilePlayer::AngleArc(QPointF c, double radius, double startDeg, double sweepDeg) {
    if (!std::isfinite(radius) || !std::isfinite(startDeg) || !std::isfinite(sweepDeg)) return;
    sweepDeg = std::clamp(sweepDeg, -3600.0, 3600.0);
    const QRectF box(c.x() - radius, c.y() - radius, 2 * radius, 2 * radius);
    const bool flipped = Transform().determinant() < 0;
    const double sign = flipped ? -1 : 1;
    QPainterPath path(state_.position);
    path.arcTo(box, sign * startDeg, sign * sweepDeg);
    state_.position = path.currentPosition();
    DrawShape(path, false);
}

void MetafilePlayer::SetPixel(QPointF p, const QColor& color) {
    const QPointF d = Map(p);
    QPainterPath path;
    path.addRect(QRectF(d, QSizeF(1, 1)));
    GdiBrush b;
    b.color = color;
    FillDevice(path, b);
}

// ---- paths ----

void MetafilePlayer::BeginPath() {
    path_ = QPainterPath();
    inPath_ = true;
}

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
    p.setFillRule(FillRule());
    SelectClip(&p, mode);
}

void MetafilePlayer::FlattenPath() {
    QPainterPath flat;
    for (const QPolygonF& poly : path_.toSubpathPolygons()) flat.addPolygon(poly);
    path_ = flat;
}

void MetafilePlayer::WidenPath() {
    if (path_.elementCount() > 100000) return;
    SinkPen pen = MakePen();
    QPainterPathStroker stroker;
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
    const double w = std::abs(size.width() * std::abs(Transform().m11()));
    const double h = std::abs(size.height() * std::abs(Transform().m22()));
    if (region.elementCount() > 20000) return;
    QPainterPath inner;
    for (const QPolygonF& poly : region.toFillPolygons()) {
        const QRectF b = poly.boundingRect().adjusted(w, h, -w, -h);
        if (b.isValid()) inner.addRect(b);
    }
    FillDevice(region.subtracted(inner), brush);
}

void MetafilePlayer::InvertRegion(const QPainterPath& logical) {
    const QPainterPath region = Transform().map(logical);
    SinkBrush b;
    b.rop = SinkRop::Invert;
    b.color = Qt::black;
    if (!Finite(region.controlPointRect()) ||
        !Spend(region.controlPointRect(), region.elementCount()))
        return;
    sink_.FillPath(region, b);
}

// ---- text ----

void MetafilePlayer::TextOutBytes(QPointF p, const QByteArray& bytes, const QVector<double>& dx,
                                  uint32_t options, const QRectF* rect) {
    QVector<int> charBytes;
    const QString text =
        DecodeCharset(bytes, TextCharset(state_.font.charset, state_.font.face), &charBytes);
    // The file spaces bytes; a character that took two bytes takes both advances.
    QVector<double> perChar;
    if (!dx.isEmpty()) {
        qsizetype b = 0;
        for (int n : charBytes) {
            double sum = 0;
            for (int k = 0; k < n; ++k, ++b) sum += b < dx.size() ? dx[b] : 0;
            perChar.append(sum);
        }
    }
    TextOut(p, text, perChar, options, rect);
}

void MetafilePlayer::TextOutUnicode(QPointF p, const QString& text, const QVector<double>& dx,
                                    uint32_t options, const QRectF* rect) {
    TextOut(p, text, dx, options, rect);
}

void MetafilePlayer::TextOut(QPointF p, const QString& textIn, const QVector<double>& dx,
                             uint32_t options, const QRectF* rect) {
    if (!alive_) return;
    const QTransform& t = Transform();
    if (options & 0x2 && rect) {  // ETO_OPAQUE
        QPainterPath box;
        box.addRect(rect->normalized());
        GdiBrush bg;
        bg.color = state_.bkColor;
        const int rop = state_.rop2;
        state_.rop2 = 13;
        FillDevice(t.map(box), bg);
        state_.rop2 = rop;
    }
    QString text = textIn;
    // Control characters draw nothing but keep their advance.
    for (QChar& c : text)
        if (c.unicode() < 0x20) c = QChar(' ');
    if (text.trimmed().isEmpty()) return;

    const bool updateCp = state_.textAlign & 1;
    if (updateCp) p = state_.position;
    const QPointF origin = t.map(p);
    const QPointF ex = t.map(QPointF(1, 0)) - t.map(QPointF(0, 0));
    const QPointF ey = t.map(QPointF(0, 1)) - t.map(QPointF(0, 0));
    const double scaleX = std::hypot(ex.x(), ex.y());
    const double scaleY = std::hypot(ey.x(), ey.y());
    if (!(scaleX > 0) || !(scaleY > 0)) return;

    SinkText st;
    st.text = text;
    st.origin = origin;
    const GdiFont& f = state_.font;
    const double logicalHeight =
        f.height == 0 ? 12.0 / scaleY : std::abs(static_cast<double>(f.height));
    double pixelHeight = logicalHeight * scaleY;
    if (!std::isfinite(pixelHeight) || pixelHeight > 1e5) return;
    st.font = MakeQFont(f);
    st.face = f.face;
    st.charset = TextCharset(f.charset, f.face);
    if (f.height > 0) pixelHeight *= EmPerCellHeight(st.font);
    st.pixelHeight = pixelHeight;
    if (f.width != 0) {
        const double avg = AverageCharWidth(st.font, pixelHeight);
        if (avg > 0) st.xScale = std::clamp(std::abs(f.width) * scaleX / avg, 0.05, 20.0);
    }
    // A page that mirrors x still writes text left to right with upright glyphs: only the world
    // transform turns the baseline.
    const QPointF baseline(pageMirrorsX_ ? -ex.x() : ex.x(), ex.y());
    st.angle = f.escapement / 10.0 + std::atan2(-baseline.y(), baseline.x()) * 180.0 / M_PI;
    double total = 0;
    for (double a : dx) {
        st.advances.append(a * scaleX);
        total += a;
    }
    if (st.advances.size() < text.size() && !st.advances.isEmpty()) {
        while (st.advances.size() < text.size()) st.advances.append(0);
    }
    const uint32_t align = state_.textAlign;
    st.hAlign = (align & 6) == 6 ? 2 : (align & 2) ? 1 : 0;
    st.vAlign = (align & 24) == 24 ? 2 : (align & 8) ? 1 : 0;
    st.color = state_.textColor;
    st.opaqueBackground = state_.bkMode == 2 && !(options & 0x2);
    st.background = state_.bkColor;

    const double approxWidth = dx.isEmpty() ? pixelHeight * text.size() : total * scaleX;
    const QRectF bounds(origin.x() - approxWidth, origin.y() - pixelHeight * 2, approxWidth * 2 + 1,
                        pixelHeight * 4 + 1);
    if (!Finite(bounds) || !Spend(bounds, static_cast<size_t>(text.size()))) return;

    const bool clipped = (options & 0x4) && rect;
    if (clipped) {
        QPainterPath box;
        box.addRect(rect->normalized());
        QPainterPath clip = t.map(box);
        if (state_.clip) clip = state_.clip->intersected(clip);
        sink_.SetClip(&clip);
    }
    sink_.DrawText(st);
    if (clipped) ApplyClip();
    if (updateCp) {
        double advance = total;
        if (dx.isEmpty()) advance = TextWidth(st.font, pixelHeight, text) * st.xScale / scaleX;
        if ((align & 6) == 0) state_.position.rx() += advance;
        if ((align & 6) == 2) state_.position.rx() -= advance;
    }
}

// ---- bitmaps ----

namespace {

// What a ternary raster operation does, reduced to the cases that files use.
enum class BltKind { Source, Pattern, Nothing };

BltKind KindOf(uint32_t rop, SinkRop& sinkRop) {
    const uint32_t code = (rop >> 16) & 0xff;
    sinkRop = SinkRop::Copy;
    switch (code) {
        case 0xcc:
            return BltKind::Source;
        case 0x88:
            sinkRop = SinkRop::And;
            return BltKind::Source;
        case 0xee:
            sinkRop = SinkRop::Or;
            return BltKind::Source;
        case 0x66:
            sinkRop = SinkRop::Xor;
            return BltKind::Source;
        case 0x33:
            sinkRop = SinkRop::NotCopy;
            return BltKind::Source;
        case 0x22:
            sinkRop = SinkRop::AndInverted;
            return BltKind::Source;
        case 0xaa:
            return BltKind::Nothing;
        case 0x00:
            sinkRop = SinkRop::Black;
            return BltKind::Pattern;
        case 0xff:
            sinkRop = SinkRop::White;
            return BltKind::Pattern;
        case 0xf0:
            return BltKind::Pattern;
        case 0x5a:
            sinkRop = SinkRop::Xor;
            return BltKind::Pattern;
        case 0x55:
            sinkRop = SinkRop::Invert;
            return BltKind::Pattern;
        case 0xa0:
            sinkRop = SinkRop::And;
            return BltKind::Pattern;
        case 0xfa:
            sinkRop = SinkRop::Or;
            return BltKind::Pattern;
        case 0x0f:
            sinkRop = SinkRop::NotCopy;
            return BltKind::Pattern;
        default:
            return BltKind::Source;
    }
}

}  // namespace

void MetafilePlayer::PatBlt(const QRectF& dest, uint32_t rop) {
    SinkRop sinkRop;
    if (KindOf(rop, sinkRop) == BltKind::Nothing) return;
    QPainterPath box;
    box.addRect(dest.normalized());
    const QPainterPath device = Transform().map(box);
    if (!Finite(device.controlPointRect()) || !Spend(device.controlPointRect(), 4)) return;
    SinkBrush b;
    if (sinkRop == SinkRop::Black || sinkRop == SinkRop::White || sinkRop == SinkRop::Invert) {
        b.color = Qt::black;
    } else if (!MakeBrush(state_.brush, b)) {
        return;
    }
    b.rop = sinkRop;
    sink_.FillPath(device, b);
}

void MetafilePlayer::Blt(const QImage& image, const QRectF& source, const QRectF& dest,
                         uint32_t rop) {
    QPolygonF target{dest.topLeft(), dest.topRight(), dest.bottomLeft()};
    BltTo(image, source, target, rop);
}

void MetafilePlayer::BltTo(const QImage& image, const QRectF& source, const QPolygonF& logical,
                           uint32_t rop) {
    if (!alive_ || logical.size() < 3) return;
    SinkRop sinkRop;
    const BltKind kind = KindOf(rop, sinkRop);
    if (kind == BltKind::Nothing) return;
    if (kind == BltKind::Pattern || image.isNull()) {
        if (kind == BltKind::Pattern)
            PatBlt(QRectF(logical[0], logical[1] + logical[2] - logical[0]), rop);
        return;
    }
    const QTransform& t = Transform();
    QPolygonF device{t.map(logical[0]), t.map(logical[1]), t.map(logical[2])};
    const QRectF bounds =
        QPolygonF{device[0], device[1], device[2], device[1] + device[2] - device[0]}
            .boundingRect();
    if (!Finite(bounds) || !Spend(bounds, 4)) return;
    const QRectF src = source.intersected(QRectF(QPointF(0, 0), image.size()));
    if (src.isEmpty()) return;
    // Keep the target proportional to the part of the source that exists.
    const QPointF ux = (device[1] - device[0]) / source.width();
    const QPointF uy = (device[2] - device[0]) / source.height();
    const QPointF o =
        device[0] + ux * (src.left() - source.left()) + uy * (src.top() - source.top());
    QPolygonF clipped{o, o + ux * src.width(), o + uy * src.height()};
    sink_.DrawImage(image, src, clipped, sinkRop);
}

void MetafilePlayer::AlphaBlend(const QImage& image, const QRectF& source, const QRectF& dest,
                                int constantAlpha) {
    if (image.isNull()) return;
    QImage blended = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (constantAlpha < 255) {
        QImage faded(blended.size(), QImage::Format_ARGB32_Premultiplied);
        faded.fill(Qt::transparent);
        QPainter p(&faded);
        p.setOpacity(std::clamp(constantAlpha, 0, 255) / 255.0);
        p.drawImage(0, 0, blended);
        p.end();
        blended = faded;
    }
    Blt(blended, source, dest, 0x00cc0020);
}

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
    Blt(strip, QRectF(0, 0, strip.width(), strip.height()), r.normalized(), 0x00cc0020);
}

void MetafilePlayer::GradientTriangle(const QPolygonF& tri, const QColor (&colors)[3]) {
    if (tri.size() < 3) return;
    const QTransform& t = Transform();
    const QPolygonF d = t.map(tri);
    const QRectF bounds = d.boundingRect();
    if (!Finite(bounds) || bounds.isEmpty()) return;
    // Shade at most 256 pixels a side; drawing stretches it over the triangle's bounds.
    const int w = std::clamp(static_cast<int>(std::ceil(bounds.width())), 1, 256);
    const int h = std::clamp(static_cast<int>(std::ceil(bounds.height())), 1, 256);
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    const QPointF a = d[0], b = d[1], c = d[2];
    const double den = (b.y() - c.y()) * (a.x() - c.x()) + (c.x() - b.x()) * (a.y() - c.y());
    if (std::abs(den) < 1e-12) return;
    const double margin = 1.0 / std::max(w, h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const QPointF p(bounds.left() + (x + 0.5) * bounds.width() / w,
                            bounds.top() + (y + 0.5) * bounds.height() / h);
            const double l1 =
                ((b.y() - c.y()) * (p.x() - c.x()) + (c.x() - b.x()) * (p.y() - c.y())) / den;
            const double l2 =
                ((c.y() - a.y()) * (p.x() - c.x()) + (a.x() - c.x()) * (p.y() - c.y())) / den;
            const double l3 = 1 - l1 - l2;
            if (l1 < -margin || l2 < -margin || l3 < -margin) continue;
            auto mix = [&](auto f) {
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
    sink_.DrawImage(img, QRectF(0, 0, w, h),
                    QPolygonF{bounds.topLeft(), bounds.topRight(), bounds.bottomLeft()},
                    SinkRop::Copy);
}
