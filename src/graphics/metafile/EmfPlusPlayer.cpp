#include "EmfPlusPlayer.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPathStroker>
#include <QRadialGradient>
#include <QRawFont>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

#include "../Exception.h"
#include "../Limits.h"
#include "ClipLimit.h"
#include "EmfPlusRecordType.h"
#include "EmfReader.h"
#include "MetafileFont.h"
#include "MetafileLog.h"
#include "MetafilePlayer.h"
#include "WmfReader.h"

using namespace emfplus;

namespace {

// How deep metafiles may hold metafiles, and how often one file may play those it holds (each
// play has its own budget).
constexpr int kMaxNesting = 2;
constexpr int kMaxNestedPlays = 64;
thread_local int nesting = 0;

QRectF ReadRect(ByteReader& r, bool compressed) {
    if (!compressed) return ReadRectF(r);
    const int16_t x = r.I16(), y = r.I16(), w = r.I16(), h = r.I16();
    return QRectF(x, y, w, h);
}

// GDI+ measures arc angles clockwise on the ellipse itself; Qt counterclockwise on the circle
// the ellipse is stretched from.
QPainterPath ArcPath(const QRectF& box, double start, double sweep, bool pie) {
    QPainterPath path;
    if (box.isEmpty() || !std::isfinite(start) || !std::isfinite(sweep)) return path;
    const double rx = box.width() / 2, ry = box.height() / 2;
    auto param = [&](double deg) {
        const double a = deg * M_PI / 180;
        return std::atan2(rx * std::sin(a), ry * std::cos(a)) * 180 / M_PI;
    };
    sweep = std::clamp(sweep, -360.0, 360.0);
    const double t0 = param(start);
    double d = param(start + sweep) - t0;
    if (std::abs(sweep) >= 360) {
        d = sweep;
    } else {
        while (sweep > 0 && d < 0) d += 360;
        while (sweep < 0 && d > 0) d -= 360;
    }
    if (pie) {
        path.moveTo(box.center());
        path.arcTo(box, -t0, -d);
        path.closeSubpath();
    } else {
        path.arcMoveTo(box, -t0);
        path.arcTo(box, -t0, -d);
    }
    return path;
}

// A cardinal spline through points, as Bezier segments (closed, or segments from offset).
QPainterPath Curve(const QPolygonF& p, double tension, bool closed, qsizetype offset = 0,
                   qsizetype segments = -1) {
    QPainterPath path;
    const qsizetype n = p.size();
    if (n < 2) return path;
    if (!std::isfinite(tension)) tension = 0.5;
    const double k = std::clamp(tension, 0.0, 10.0) / 3;
    auto at = [&](qsizetype i) {
        if (closed) return p[((i % n) + n) % n];
        return p[std::clamp<qsizetype>(i, 0, n - 1)];
    };
    const qsizetype count = closed ? n : n - 1;
    const qsizetype first = std::clamp<qsizetype>(offset, 0, count);
    const qsizetype last =
        segments < 0 ? count : std::clamp<qsizetype>(first + segments, first, count);
    path.moveTo(at(first));
    for (qsizetype i = first; i < last; ++i) {
        const QPointF c1 = at(i) + (at(i + 1) - at(i - 1)) * k;
        const QPointF c2 = at(i + 1) - (at(i + 2) - at(i)) * k;
        path.cubicTo(c1, c2, at(i + 1));
    }
    if (closed) path.closeSubpath();
    return path;
}

Qt::BrushStyle HatchPattern(uint32_t style) {
    switch (style) {
        case HatchStyleHorizontal:
            return Qt::HorPattern;
        case HatchStyleVertical:
            return Qt::VerPattern;
        case HatchStyleForwardDiagonal:
            return Qt::FDiagPattern;
        case HatchStyleBackwardDiagonal:
            return Qt::BDiagPattern;
        case HatchStyleLargeGrid:
            return Qt::CrossPattern;
        case HatchStyleDiagonalCross:
            return Qt::DiagCrossPattern;
        default:
            break;
    }
    // The percentage styles (5 % to 90 %) by their density; the rest as a middle one.
    static const Qt::BrushStyle kPercent[] = {
        Qt::Dense7Pattern, Qt::Dense7Pattern, Qt::Dense6Pattern, Qt::Dense6Pattern,
        Qt::Dense5Pattern, Qt::Dense5Pattern, Qt::Dense4Pattern, Qt::Dense3Pattern,
        Qt::Dense3Pattern, Qt::Dense2Pattern, Qt::Dense2Pattern, Qt::Dense1Pattern};
    if (style >= HatchStyle05Percent && style <= HatchStyle90Percent)
        return kPercent[style - HatchStyle05Percent];
    return Qt::Dense4Pattern;
}

QColor Mix(const QColor& a, const QColor& b) {
    return QColor::fromRgbF((a.redF() + b.redF()) / 2, (a.greenF() + b.greenF()) / 2,
                            (a.blueF() + b.blueF()) / 2, (a.alphaF() + b.alphaF()) / 2);
}

QGradient::Spread Spread(int wrap) {
    switch (wrap) {
        case WrapModeTileFlipX:
        case WrapModeTileFlipXY:
            return QGradient::ReflectSpread;
        case WrapModeClamp:
            return QGradient::PadSpread;
        default:
            return QGradient::RepeatSpread;
    }
}

QPainterPath Rects(const QVector<QRectF>& rects) {
    QPainterPath path;
    for (const QRectF& r : rects) path.addRect(r.normalized());
    return path;
}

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

// A string laid out in more lines than this shows the first ones.
constexpr int kMaxLines = 10000;

// The lines of text as a layout rectangle holds them: its own line breaks, and when wrap, breaks
// where a line would run past width (world units; the font is set at 100 pixels to an em of em
// units). Spaces at the end of a line take no room.
QStringList LayoutLines(const QString& text, const QFont& font, double em, double width,
                        bool wrap) {
    QStringList lines;
    for (QString paragraph : text.split(QLatin1Char('\n'))) {
        paragraph.remove(QLatin1Char('\r'));
        if (!wrap || !(em > 0) || paragraph.isEmpty()) {
            lines << paragraph;
            continue;
        }
        QTextLayout layout(paragraph, font);
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        const double lineWidth = std::clamp(width * 100 / em, 0.0, 1e7);
        while (lines.size() < kMaxLines) {
            QTextLine line = layout.createLine();
            if (!line.isValid()) break;
            line.setLineWidth(lineWidth);
            lines << paragraph.mid(line.textStart(), line.textLength());
        }
        layout.endLayout();
        if (lines.size() >= kMaxLines) break;
    }
    for (QString& line : lines)
        while (!line.isEmpty() && line.back().isSpace()) line.chop(1);
    return lines.mid(0, kMaxLines);
}

// Line caps: the plain ones that Qt draws, the shapes GDI+ draws for the others.
// Paths longer than this get plain caps and plain compound lines: each takes path operations.
constexpr int kMaxCappedElements = 4000;

bool IsPlainCap(int cap) {
    return cap == LineCapTypeFlat || cap == LineCapTypeSquare || cap == LineCapTypeRound;
}

Qt::PenCapStyle ToQtCap(int cap) {
    return cap == LineCapTypeSquare  ? Qt::SquareCap
           : cap == LineCapTypeRound ? Qt::RoundCap
                                     : Qt::FlatCap;
}

// The shape of a cap, in pen widths as custom caps are, or none for the plain caps. The anchors
// sit centred on the line's end, twice as wide as the line.
std::optional<PlusLineCap> CapShape(int cap, const std::optional<PlusLineCap>& custom) {
    PlusLineCap shape;
    switch (cap) {
        case LineCapTypeTriangle:
            shape.fill.addPolygon(QPolygonF{QPointF(-0.5, 0), QPointF(0, 0.5), QPointF(0.5, 0)});
            break;
        case LineCapTypeSquareAnchor:
            shape.fill.addRect(QRectF(-1, -1, 2, 2));
            break;
        case LineCapTypeRoundAnchor:
            shape.fill.addEllipse(QRectF(-1, -1, 2, 2));
            break;
        case LineCapTypeDiamondAnchor:
            shape.fill.addPolygon(
                QPolygonF{QPointF(0, -1), QPointF(1, 0), QPointF(0, 1), QPointF(-1, 0)});
            break;
        case LineCapTypeArrowAnchor:
            shape.fill.addPolygon(QPolygonF{QPointF(-1, -2), QPointF(0, 0), QPointF(1, -2)});
            shape.inset = 2;
            break;
        case LineCapTypeCustom:
            return custom;
        case LineCapTypeNoAnchor:
        default:
            return std::nullopt;
    }
    shape.fill.closeSubpath();
    return shape;
}

// Shortens each open figure of path by the caps' insets and places the caps' shapes at its
// ends, scaled by the pen's width and turned along the line.
void AddCaps(QPainterPath& path, double width, const std::optional<PlusLineCap>& start,
             const std::optional<PlusLineCap>& end, QPainterPath& fill, QPainterPath& outline) {
    const int n = path.elementCount();
    auto at = [&](int i) { return QPointF(path.elementAt(i).x, path.elementAt(i).y); };
    auto place = [&](const PlusLineCap& cap, int tip, int step, int first, int last) {
        // The direction in which the line leaves through this end.
        const QPointF p = at(tip);
        QPointF d;
        for (int i = tip - step; i >= first && i <= last; i -= step) {
            d = p - at(i);
            if (std::hypot(d.x(), d.y()) > 1e-9) break;
        }
        const double len = std::hypot(d.x(), d.y());
        if (!(len > 1e-9)) return;
        d /= len;
        const QTransform t(d.y() * width, -d.x() * width, d.x() * width, d.y() * width, p.x(),
                           p.y());
        fill.addPath(t.map(cap.fill));
        outline.addPath(t.map(cap.outline));
        // The line stops short of the cap, unless its last piece is shorter than the inset.
        const double inset = cap.inset * width;
        const QPointF back = p - at(tip - step);
        if (inset > 0 && std::hypot(back.x(), back.y()) > inset)
            path.setElementPositionAt(tip, p.x() - d.x() * inset, p.y() - d.y() * inset);
    };
    for (int first = 0; first < n;) {
        int last = first;
        while (last + 1 < n && !path.elementAt(last + 1).isMoveTo()) ++last;
        const bool closed = last > first && at(last) == at(first);
        if (!closed && last > first) {
            if (start) place(*start, first, -1, first, last);
            if (end) place(*end, last, 1, first, last);
        }
        first = last + 1;
    }
}

// The area of a compound line along path: the bands between the fractions of the pen's width.
QPainterPath CompoundBands(const QPainterPath& path, const SinkPen& pen,
                           const QVector<double>& fractions) {
    QPainterPathStroker stroker;
    stroker.setCapStyle(pen.cap);
    stroker.setJoinStyle(pen.join);
    stroker.setMiterLimit(pen.miterLimit);
    if (pen.style == Qt::CustomDashLine && !pen.dashes.isEmpty())
        stroker.setDashPattern(pen.dashes);
    auto band = [&](double halfWidth) {
        stroker.setWidth(2 * halfWidth);
        return stroker.createStroke(path);
    };
    // The distances from the middle of the line that the bands cover; bands on one side are drawn
    // on both, as GDI+ draws the usual lines that mirror themselves.
    QVector<std::pair<double, double>> reach;
    for (qsizetype i = 0; i + 1 < fractions.size(); i += 2) {
        const double a = (fractions[i] - 0.5) * pen.width;
        const double b = (fractions[i + 1] - 0.5) * pen.width;
        const double inner = a < 0 && b > 0 ? 0 : std::min(std::abs(a), std::abs(b));
        reach.append({inner, std::max(std::abs(a), std::abs(b))});
    }
    QPainterPath area;
    area.setFillRule(Qt::WindingFill);
    for (const auto& [inner, outer] : reach) {
        if (outer - inner <= 1e-6) continue;
        QPainterPath ring = band(outer);
        if (inner > 1e-6) ring = ring.subtracted(band(inner));
        area = area.united(ring);
    }
    return area;
}

// Passes a nested metafile's drawing on to the outer sink, mapped from the nested device space
// onto the outer one and clipped by the outer clip.
class NestedSink : public MetafileSink {
  public:
    NestedSink(MetafileSink& outer, const QTransform& t, const std::optional<QPainterPath>& clip)
        : outer_(outer), t_(t), clip_(clip) {
        const QPointF ex = t.map(QPointF(1, 0)) - t.map(QPointF(0, 0));
        const QPointF ey = t.map(QPointF(0, 1)) - t.map(QPointF(0, 0));
        sx_ = std::hypot(ex.x(), ex.y());
        sy_ = std::hypot(ey.x(), ey.y());
        angle_ = std::atan2(-ex.y(), ex.x()) * 180 / M_PI;
    }
    void Begin(const QRectF&) override { SetClip(nullptr); }
    void SetClip(const QPainterPath* clip) override {
        if (!clip) {
            outer_.SetClip(clip_ ? &*clip_ : nullptr);
            return;
        }
        QPainterPath p = t_.map(*clip);
        if (clip_) p = clip_->intersected(p);
        outer_.SetClip(&p);
    }
    void FillPath(const QPainterPath& path, const SinkBrush& brush) override {
        QPainterPath p = t_.map(path);
        p.setFillRule(path.fillRule());
        SinkBrush b = brush;
        if (b.kind == SinkBrush::Kind::Gradient)
            b.gradient.setTransform(b.gradient.transform() * t_);
        outer_.FillPath(p, b);
    }
    void StrokePath(const QPainterPath& path, const SinkPen& pen) override {
        SinkPen p = pen;
        p.width *= std::sqrt(sx_ * sy_);
        outer_.StrokePath(t_.map(path), p);
    }
    void DrawText(const SinkText& text) override {
        SinkText t = text;
        t.origin = t_.map(text.origin);
        t.pixelHeight *= sy_;
        if (sy_ > 0) t.xScale *= sx_ / sy_;
        t.angle += angle_;
        for (double& a : t.advances) a *= sx_;
        outer_.DrawText(t);
    }
    void DrawImage(const QImage& image, const QRectF& source, const QPolygonF& target,
                   SinkRop rop) override {
        outer_.DrawImage(image, source, t_.map(target), rop);
    }

  private:
    MetafileSink& outer_;
    QTransform t_;
    std::optional<QPainterPath> clip_;
    double sx_ = 1, sy_ = 1, angle_ = 0;
};

}  // namespace

EmfPlusPlayer::EmfPlusPlayer(MetafilePlayer& gdi, size_t fileSize)
    : gdi_(gdi), fileSize_(fileSize) {}

void EmfPlusPlayer::PlayComment(ByteReader r) {
    while (r.Has(12) && gdi_.Alive()) {
        const size_t start = r.Pos();
        const uint16_t type = r.U16();
        const uint16_t flags = r.U16();
        const uint32_t size = r.U32();
        const uint32_t dataSize = r.U32();
        if (size < 12 || size > r.Size() - start) break;
        const ByteReader data = r.Sub(start + 12, std::min<size_t>(dataSize, size - 12));
        if (type != emfplus::GetDC && gdiSection_) {
            gdiSection_ = false;
            ApplyClip();
        }
        if (active_ || type == emfplus::Header) {
            try {
                PlayRecord(type, flags, data);
            } catch (const EInvalidGraphic& e) {
                LogRecordPassedOver("EMF+", emfplus::Name(type), start, e);
            }
        }
        r.Seek(start + size);
    }
}

// ---- mapping ----

double EmfPlusPlayer::UnitPixels(uint32_t unit) const {
    switch (unit) {
        case UnitPoint:
            return dpi_ / 72;
        case UnitInch:
            return dpi_;
        case UnitDocument:
            return dpi_ / 300;
        case UnitMillimeter:
            return dpi_ / 25.4;
        default:
            return 1;
    }
}

double EmfPlusPlayer::PageFactor() const {
    const double f = state_.pageScale * UnitPixels(state_.pageUnit);
    return std::isfinite(f) && f > 1e-9 && f < 1e6 ? f : 1;
}

QTransform EmfPlusPlayer::DeviceTransform() const {
    const double f = PageFactor();
    const QTransform t = state_.world * state_.container * QTransform::fromScale(f, f);
    if (!std::isfinite(t.determinant()) || !std::isfinite(t.dx()) || !std::isfinite(t.dy()))
        return QTransform::fromScale(f, f);
    return t;
}

// ---- objects ----

void EmfPlusPlayer::DefineObject(uint16_t flags, ByteReader data) {
    const uint32_t id = flags & FlagObjectId;
    const uint32_t type = ObjectTypeOf(flags);
    if (id >= objects_.size()) return;
    if (flags & FlagContinued) {
        const uint32_t total = data.U32();
        const ByteReader part = data.From(data.Pos());
        if (!pending_ || pending_->id != id || pending_->type != type) {
            if (total > fileSize_) throw EInvalidGraphic("object larger than the file");
            pending_ = Pending{id, type, total, {}};
        }
        pending_->data.append(reinterpret_cast<const char*>(part.Data()),
                              static_cast<qsizetype>(part.Size()));
        if (static_cast<size_t>(pending_->data.size()) > pending_->total + 65536) {
            pending_.reset();
            throw EInvalidGraphic("object parts beyond its size");
        }
        // GDI+ marks the last part as continued too: the object is whole once its size has come.
        if (static_cast<size_t>(pending_->data.size()) >= pending_->total) {
            const QByteArray whole = std::move(pending_->data);
            pending_.reset();
            BuildObject(id, type, ByteReader(whole));
        }
        return;
    }
    if (pending_ && pending_->id == id && pending_->type == type) {
        QByteArray whole = pending_->data;
        pending_.reset();
        whole.append(reinterpret_cast<const char*>(data.Data()),
                     static_cast<qsizetype>(data.Size()));
        BuildObject(id, type, ByteReader(whole));
        return;
    }
    pending_.reset();
    BuildObject(id, type, data);
}

void EmfPlusPlayer::BuildObject(uint32_t id, uint32_t type, ByteReader data) {
    PlusObject& o = objects_[id];
    o = PlusObject();
    PlusObject built;
    built.type = type;
    switch (type) {
        case ObjectBrush:
            built.brush = ReadBrush(data);
            break;
        case ObjectPen:
            built.pen = ReadPen(data);
            break;
        case ObjectPath:
            built.path = ReadPath(data);
            break;
        case ObjectRegion:
            built.region = ReadRegion(data);
            break;
        case ObjectImage:
            built.image = ReadImage(data);
            break;
        case ObjectFont:
            built.font = ReadFont(data);
            break;
        case ObjectStringFormat:
            built.format = ReadStringFormat(data);
            break;
        case ObjectImageAttributes:
            built.attributes = ReadImageAttributes(data);
            break;
        default:
            break;  // custom line caps come with the pens that use them
    }
    o = std::move(built);
}

const PlusObject* EmfPlusPlayer::Object(uint32_t id, uint32_t type) const {
    if (id >= objects_.size() || objects_[id].type != type) return nullptr;
    return &objects_[id];
}

SinkBrush EmfPlusPlayer::MakeBrush(const PlusBrush& b) const {
    SinkBrush out;
    out.color = b.color;
    switch (b.kind) {
        case PlusBrush::Kind::Solid:
            break;
        case PlusBrush::Kind::Hatch:
            out.kind = SinkBrush::Kind::Hatch;
            out.hatch = HatchPattern(b.hatch);
            out.background = b.back;
            out.opaqueBackground = b.back.alpha() > 0;
            break;
        case PlusBrush::Kind::Texture:
            if (!b.texture.isNull()) {
                out.kind = SinkBrush::Kind::Pattern;
                out.pattern = b.texture;
            }
            break;
        case PlusBrush::Kind::Linear:
        case PlusBrush::Kind::Path: {
            QGradientStops stops;
            const bool path = b.kind == PlusBrush::Kind::Path;
            if (b.stops.isEmpty()) {
                stops << QGradientStop(0, b.color) << QGradientStop(1, b.back);
            } else {
                for (const auto& [pos, color] : b.stops)
                    stops << QGradientStop(path ? 1 - pos : pos, color);
                std::sort(stops.begin(), stops.end(),
                          [](const QGradientStop& x, const QGradientStop& y) {
                              return x.first < y.first;
                          });
            }
            QBrush brush;
            if (!path) {
                if (b.rect.width() == 0 && b.rect.height() == 0) break;
                const double y = b.rect.center().y();
                QLinearGradient g(QPointF(b.rect.left(), y), QPointF(b.rect.right(), y));
                g.setStops(stops);
                g.setSpread(Spread(b.wrap));
                brush = QBrush(g);
                brush.setTransform(b.transform * DeviceTransform());
            } else {
                // The outline's box stretched from a unit circle around the centre point.
                const QRectF box = b.boundary.boundingRect();
                if (box.width() <= 0 || box.height() <= 0) break;
                const QPointF c((b.center.x() - box.center().x()) / (box.width() / 2),
                                (b.center.y() - box.center().y()) / (box.height() / 2));
                const QPointF focal(std::clamp(c.x(), -0.99, 0.99), std::clamp(c.y(), -0.99, 0.99));
                QRadialGradient g(QPointF(0, 0), 1, focal);
                g.setStops(stops);
                g.setSpread(QGradient::PadSpread);
                brush = QBrush(g);
                const QTransform unit =
                    QTransform::fromScale(box.width() / 2, box.height() / 2) *
                    QTransform::fromTranslate(box.center().x(), box.center().y());
                brush.setTransform(unit * b.transform * DeviceTransform());
            }
            out.kind = SinkBrush::Kind::Gradient;
            out.gradient = brush;
            out.color = Mix(stops.front().second, stops.back().second);
            break;
        }
    }
    return out;
}

bool EmfPlusPlayer::Brush(bool isColor, uint32_t id, SinkBrush& out) const {
    if (isColor) {
        out = SinkBrush();
        out.color = QColor(qRed(id), qGreen(id), qBlue(id), qAlpha(id));
        return true;
    }
    const PlusObject* o = Object(id, ObjectBrush);
    if (!o) return false;
    out = MakeBrush(o->brush);
    return true;
}

bool EmfPlusPlayer::Pen(uint32_t id, SinkPen& out) const {
    const PlusObject* o = Object(id, ObjectPen);
    if (!o) return false;
    const PlusPen& p = o->pen;
    out = SinkPen();
    out.color = p.brush.color;
    const QTransform t = DeviceTransform();
    double width = p.width;
    if (p.unit == UnitWorld) {
        width *= std::sqrt(std::abs(t.determinant()));
    } else {
        const QTransform world = state_.world * state_.container;
        width *= UnitPixels(p.unit) * std::sqrt(std::abs(world.determinant()));
    }
    if (!std::isfinite(width)) return false;
    // Lines thinner than a pixel are drawn a pixel wide.
    out.width = p.width <= 0 ? 0 : std::clamp(width, 1.0, 1e6);
    out.join = p.join == LineJoinTypeBevel   ? Qt::BevelJoin
               : p.join == LineJoinTypeRound ? Qt::RoundJoin
                                             : Qt::MiterJoin;
    out.miterLimit = p.miterLimit;
    static const QVector<qreal> kDashes[] = {{3, 1}, {1, 1}, {3, 1, 1, 1}, {3, 1, 1, 1, 1, 1}};
    if (p.dashStyle >= LineStyleDash && p.dashStyle <= LineStyleDashDotDot) {
        out.style = Qt::CustomDashLine;
        out.dashes = kDashes[p.dashStyle - LineStyleDash];
    } else if (p.dashStyle == LineStyleCustom && !p.dashes.isEmpty()) {
        out.style = Qt::CustomDashLine;
        out.dashes = QVector<qreal>(p.dashes.begin(), p.dashes.end());
        if (out.dashes.size() % 2) out.dashes.append(out.dashes.back());
    }
    return true;
}

// ---- drawing ----

void EmfPlusPlayer::Fill(const QPainterPath& world, bool isColor, uint32_t brushId) {
    SinkBrush b;
    if (!Brush(isColor, brushId, b)) return;
    QPainterPath shape = world;
    if (!isColor) {
        // A path gradient paints only inside its outline.
        const PlusObject* o = Object(brushId, ObjectBrush);
        if (o && o->brush.kind == PlusBrush::Kind::Path && !o->brush.boundary.isEmpty() &&
            shape.elementCount() < 2000 && o->brush.boundary.elementCount() < 2000)
            shape = shape.intersected(o->brush.transform.map(o->brush.boundary));
    }
    QPainterPath device = DeviceTransform().map(shape);
    device.setFillRule(world.fillRule());
    b.hardEdges = !state_.smooth;
    gdi_.FillDevicePath(device, b);
}

void EmfPlusPlayer::Stroke(const QPainterPath& world, uint32_t penId) {
    SinkPen p;
    if (!Pen(penId, p)) return;
    p.hardEdges = !state_.smooth;
    const PlusPen& pen = Object(penId, ObjectPen)->pen;
    QPainterPath device = DeviceTransform().map(world);
    // Caps of their own shape: the line stops short of its ends and the shapes are drawn there.
    const std::optional<PlusLineCap> start = CapShape(pen.startCap, pen.customStart);
    const std::optional<PlusLineCap> end = CapShape(pen.endCap, pen.customEnd);
    QPainterPath capFill, capOutline;
    if ((start || end) && device.elementCount() <= kMaxCappedElements)
        AddCaps(device, std::max(p.width, 1.0), start, end, capFill, capOutline);
    if (IsPlainCap(pen.startCap))
        p.cap = ToQtCap(pen.startCap);
    else if (IsPlainCap(pen.endCap))
        p.cap = ToQtCap(pen.endCap);
    else
        p.cap = Qt::FlatCap;
    if (!pen.compound.isEmpty() && p.width > 0 && device.elementCount() <= kMaxCappedElements) {
        // The bands of a compound line, filled: each the outline of a stroke as wide as its
        // outer edge less that of one as wide as its inner edge, on both sides of the line.
        SinkBrush b;
        b.color = p.color;
        b.hardEdges = p.hardEdges;
        b.rop = p.rop;
        gdi_.FillDevicePath(CompoundBands(device, p, pen.compound), b);
    } else {
        gdi_.StrokeDevicePath(device, p);
    }
    if (!capFill.isEmpty()) {
        SinkBrush b;
        b.color = p.color;
        b.hardEdges = p.hardEdges;
        b.rop = p.rop;
        gdi_.FillDevicePath(capFill, b);
    }
    if (!capOutline.isEmpty()) {
        SinkPen solid = p;
        solid.style = Qt::SolidLine;
        solid.dashes.clear();
        gdi_.StrokeDevicePath(capOutline, solid);
    }
}

void EmfPlusPlayer::DrawText(const QString& text, const PlusFont& font, const QColor& color,
                             QPointF at, int hAlign, int vAlign, const QVector<double>& advances) {
    const QTransform t = DeviceTransform();
    const QPointF ex = t.map(QPointF(1, 0)) - t.map(QPointF(0, 0));
    const QPointF ey = t.map(QPointF(0, 1)) - t.map(QPointF(0, 0));
    const double sx = std::hypot(ex.x(), ex.y()), sy = std::hypot(ey.x(), ey.y());
    if (!(sx > 0) || !(sy > 0)) return;
    double em = font.emSize;
    if (font.unit != UnitWorld) em *= UnitPixels(font.unit) / PageFactor();
    SinkText st;
    st.text = text;
    st.origin = t.map(at);
    GdiFont g;
    g.face = font.family;
    g.weight = (font.style & FontStyleBold) ? 700 : 400;
    g.italic = font.style & FontStyleItalic;
    g.underline = font.style & FontStyleUnderline;
    g.strikeOut = font.style & FontStyleStrikeout;
    g.charset = 1;
    st.font = MakeQFont(g);
    st.face = font.family;
    st.charset = 1;
    st.pixelHeight = em * sy;
    if (!std::isfinite(st.pixelHeight) || st.pixelHeight > 1e5) return;
    st.xScale = std::clamp(sx / sy, 0.05, 20.0);
    st.angle = std::atan2(-ex.y(), ex.x()) * 180 / M_PI;
    st.advances = advances;
    st.hAlign = hAlign;
    st.vAlign = vAlign;
    st.color = color;
    st.hardEdges = !state_.smoothText;
    const double reach = st.pixelHeight * (text.size() + 2);
    gdi_.DrawDeviceText(st,
                        QRectF(st.origin - QPointF(reach, reach), QSizeF(2 * reach, 2 * reach)));
}

void EmfPlusPlayer::DrawString(uint16_t flags, ByteReader& r) {
    const uint32_t brushId = r.U32();
    const uint32_t formatId = r.U32();
    const uint32_t length = r.U32();
    const QRectF layout = ReadRectF(r);
    if (length > r.Remaining() / 2) throw EInvalidGraphic("text beyond the record");
    QString text;
    text.reserve(static_cast<qsizetype>(length));
    for (uint32_t i = 0; i < length; ++i) text.append(QChar(r.U16()));
    const PlusObject* font = Object(flags & FlagObjectId, ObjectFont);
    if (!font) return;
    SinkBrush brush;
    if (!Brush(flags & FlagColorBrush, brushId, brush)) return;
    PlusStringFormat format;
    if (const PlusObject* f = Object(formatId, ObjectStringFormat)) format = f->format;

    double em = font->font.emSize;
    if (font->font.unit != UnitWorld) em *= UnitPixels(font->font.unit) / PageFactor();
    GdiFont g;
    g.face = font->font.family;
    g.weight = (font->font.style & FontStyleBold) ? 700 : 400;
    QFont q = MakeQFont(g);
    q.setPixelSize(100);
    const QFontMetricsF m(q);
    const double lineHeight = em * m.lineSpacing() / 100;
    const double ascent = em * m.ascent() / 100;

    // GDI+ keeps a sixth of an em clear at either end of a line.
    const double margin = em / 6;
    QStringList lines = LayoutLines(text, q, em, layout.width() - 2 * margin,
                                    layout.width() > 0 && !(format.flags & StringFormatNoWrap));
    if ((format.flags & StringFormatLineLimit) && layout.height() > 0 && lineHeight > 0)
        lines = lines.mid(
            0, static_cast<qsizetype>(std::min(layout.height() / lineHeight, double{kMaxLines})));
    const double block = lines.size() * lineHeight;
    double top = layout.top();
    if (format.lineAlign == StringAlignmentCenter) top = layout.center().y() - block / 2;
    if (format.lineAlign == StringAlignmentFar) top = layout.bottom() - block;
    // Right to left, the near side is the right one.
    uint32_t align = format.align;
    if ((format.flags & StringFormatDirectionRightToLeft) && align != StringAlignmentCenter)
        align = StringAlignmentFar - align;
    // The sink's alignments: 0 left, 1 right, 2 centre.
    const int hAlign = align == StringAlignmentCenter ? 2 : align == StringAlignmentFar ? 1 : 0;
    const double x = align == StringAlignmentCenter ? layout.center().x()
                     : align == StringAlignmentFar  ? layout.right() - margin
                                                    : layout.left() + margin;
    // Text stays inside a layout rectangle unless the format lets it out.
    const bool clipped =
        !(format.flags & StringFormatNoClip) && layout.width() > 0 && layout.height() > 0;
    if (clipped) {
        QPainterPath box;
        box.addRect(layout);
        box = DeviceTransform().map(box);
        const QPainterPath clip = state_.clip ? state_.clip->intersected(box) : box;
        gdi_.SetDeviceClip(&clip);
    }
    for (qsizetype i = 0; i < lines.size() && gdi_.Alive(); ++i) {
        if (lines[i].trimmed().isEmpty()) continue;
        DrawText(lines[i], font->font, brush.color, QPointF(x, top + i * lineHeight + ascent),
                 hAlign, 2, {});
    }
    if (clipped) ApplyClip();
}

void EmfPlusPlayer::DrawDriverString(uint16_t flags, ByteReader& r) {
    const uint32_t brushId = r.U32();
    const uint32_t options = r.U32();
    const uint32_t matrixPresent = r.U32();
    const uint32_t count = r.U32();
    if (count > r.Remaining() / 10) throw EInvalidGraphic("glyphs beyond the record");
    QString text;
    QVector<quint32> glyphs;
    for (uint32_t i = 0; i < count; ++i) {
        const uint16_t code = r.U16();
        text.append(QChar(code));
        glyphs.append(code);
    }
    const QPolygonF positions = emfplus::ReadPoints(r, count, false, false);
    QTransform matrix;
    if (matrixPresent) matrix = ReadMatrix(r);
    if (count == 0) return;
    const PlusObject* font = Object(flags & FlagObjectId, ObjectFont);
    if (!font) return;
    SinkBrush brush;
    if (!Brush(flags & FlagColorBrush, brushId, brush)) return;
    if (!(options & DriverStringOptionsCmapLookup)) {
        DrawGlyphs(glyphs, positions, matrix, options & DriverStringOptionsRealizedAdvance,
                   font->font, brush);
        return;
    }
    const QTransform saved = state_.world;
    state_.world = matrix * state_.world;
    const QTransform t = DeviceTransform();
    const QPointF ex = t.map(QPointF(1, 0)) - t.map(QPointF(0, 0));
    const double len = std::hypot(ex.x(), ex.y());
    QVector<double> advances;
    if (!(options & DriverStringOptionsRealizedAdvance) && len > 0) {
        const QPointF dir = ex / len;
        for (uint32_t i = 0; i + 1 < count; ++i) {
            const QPointF d = t.map(matrix.inverted().map(positions[i + 1])) -
                              t.map(matrix.inverted().map(positions[i]));
            advances.append(d.x() * dir.x() + d.y() * dir.y());
        }
        advances.append(0);
    }
    DrawText(text, font->font, brush.color, matrix.inverted().map(positions[0]), 0, 2, advances);
    state_.world = saved;
}

void EmfPlusPlayer::DrawGlyphs(const QVector<quint32>& glyphs, const QPolygonF& positions,
                               const QTransform& matrix, bool realizedAdvance, const PlusFont& font,
                               SinkBrush brush) {
    // Glyph indices name glyphs of the font the file was made with: they are drawn only when
    // that very family is here, and then as the outlines of its glyphs. Another family, even one
    // made to stand in for it, numbers its glyphs otherwise.
    if (font.family.isEmpty() || !QFontDatabase::hasFamily(font.family))
        throw EInvalidGraphic("glyph indices of a font that is not here");
    QFont q(font.family);
    q.setBold(font.style & FontStyleBold);
    q.setItalic(font.style & FontStyleItalic);
    constexpr int kPixels = 256;
    q.setPixelSize(kPixels);
    const QRawFont raw = QRawFont::fromFont(q);
    if (!raw.isValid() || raw.familyName().compare(font.family, Qt::CaseInsensitive) != 0)
        throw EInvalidGraphic("glyph indices of a font that is not here");
    // The number of glyphs the font has, from its maximum profile table.
    const QByteArray maxp = raw.fontTable("maxp");
    if (maxp.size() < 6) throw EInvalidGraphic("glyph indices of a font without a glyph count");
    const quint32 glyphCount = (static_cast<uchar>(maxp[4]) << 8) | static_cast<uchar>(maxp[5]);

    double em = font.emSize;
    if (font.unit != UnitWorld) em *= UnitPixels(font.unit) / PageFactor();
    if (!(em > 0) || !std::isfinite(em)) return;
    const double k = em / kPixels;
    // The glyphs' own shapes turn with the matrix; their places are in world units.
    const QTransform turn(matrix.m11(), matrix.m12(), matrix.m21(), matrix.m22(), 0, 0);
    QVector<QPointF> advances;
    if (realizedAdvance) advances = raw.advancesForGlyphIndexes(glyphs);
    QPainterPath outlines;
    outlines.setFillRule(Qt::WindingFill);
    QPointF at = positions.value(0);
    constexpr qsizetype kMaxGlyphs = 1 << 16;
    for (qsizetype i = 0; i < glyphs.size() && i < positions.size() && i < kMaxGlyphs; ++i) {
        if (!realizedAdvance) at = positions[i];
        if (glyphs[i] < glyphCount) {
            const QTransform place =
                QTransform::fromScale(k, k) * turn * QTransform::fromTranslate(at.x(), at.y());
            outlines.addPath(place.map(raw.pathForGlyph(glyphs[i])));
        }
        if (realizedAdvance && i < advances.size()) at += turn.map(advances[i] * k);
    }
    QPainterPath device = DeviceTransform().map(outlines);
    device.setFillRule(Qt::WindingFill);
    brush.hardEdges = !state_.smoothText;
    gdi_.FillDevicePath(device, brush);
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
            NestedSink sink(gdi_.Sink(), onto, state_.clip);
            if (emf) emf->Play(sink);
            if (wmf) wmf->Play(sink);
            ApplyClip();
        }
    } catch (const EInvalidGraphic&) {
    }
    --nesting;
}

// ---- clipping and state ----

void EmfPlusPlayer::ApplyClip() {
    gdi_.SetDeviceClip(state_.clip ? &*state_.clip : nullptr);
}

void EmfPlusPlayer::SetClip(const QPainterPath* world, bool infinite, uint32_t mode) {
    QPainterPath d;
    if (world) {
        d = DeviceTransform().map(*world);
        d.setFillRule(Qt::WindingFill);
    }
    const std::optional<QPainterPath>& cur = state_.clip;
    const QPainterPath everything = gdi_.FrameRect();
    std::optional<QPainterPath> result;
    switch (mode) {
        case CombineReplace:
            if (!infinite) result = d;
            break;
        case CombineIntersect:
            result = infinite ? cur : cur ? cur->intersected(d) : d;
            break;
        case CombineUnion:
            if (!infinite && cur) result = cur->united(d);
            break;
        case CombineXor: {
            const QPainterPath base = cur ? *cur : everything;
            const QPainterPath other = infinite ? everything : d;
            result = base.united(other).subtracted(base.intersected(other));
            break;
        }
        case CombineExclude:
            result = infinite ? QPainterPath() : (cur ? *cur : everything).subtracted(d);
            break;
        case CombineComplement:
            result = (infinite ? everything : d).subtracted(cur ? *cur : everything);
            break;
        default:
            return;
    }
    state_.clip = BoundedClip(std::move(result));
    ApplyClip();
}

void EmfPlusPlayer::Save(uint32_t index, bool container) {
    (void)container;
    if (saved_.size() >= Limits::kMaxMetafileSaveDepth) return;
    saved_.emplace_back(index, state_);
}

void EmfPlusPlayer::Restore(uint32_t index) {
    for (size_t i = saved_.size(); i-- > 0;) {
        if (saved_[i].first != index) continue;
        state_ = saved_[i].second;
        saved_.resize(i);
        ApplyClip();
        return;
    }
}

// ---- records ----

void EmfPlusPlayer::PlayRecord(uint16_t type, uint16_t flags, ByteReader r) {
    const bool compressed = flags & FlagCompressed;
    const bool relative = flags & FlagRelative;
    const bool isColor = flags & FlagColorBrush;
    const uint32_t objectId = flags & FlagObjectId;
    switch (type) {
        case emfplus::Header: {
            r.U32();  // version
            r.U32();  // flags: dual or EMF+ only, video or printer
            const uint32_t dpi = r.U32();
            if (dpi >= 10 && dpi <= 10000) dpi_ = dpi;
            active_ = true;
            break;
        }
        case emfplus::GetDC:
            gdiSection_ = true;
            gdi_.RestoreClip();
            break;
        case emfplus::Object:
            DefineObject(flags, r);
            break;
        case emfplus::Clear: {
            SinkBrush b;
            b.color = ReadArgb(r);
            QPainterPath all;
            all.addRect(gdi_.Frame());
            gdi_.FillDevicePath(all, b);
            break;
        }
        case emfplus::FillRects: {
            const uint32_t brush = r.U32();
            const uint32_t count = r.U32();
            if (count > r.Remaining() / (compressed ? 8 : 16))
                throw EInvalidGraphic("rectangles beyond the record");
            QVector<QRectF> rects;
            for (uint32_t i = 0; i < count; ++i) rects.append(ReadRect(r, compressed));
            Fill(Rects(rects), isColor, brush);
            break;
        }
        case emfplus::DrawRects: {
            const uint32_t count = r.U32();
            if (count > r.Remaining() / (compressed ? 8 : 16))
                throw EInvalidGraphic("rectangles beyond the record");
            QVector<QRectF> rects;
            for (uint32_t i = 0; i < count; ++i) rects.append(ReadRect(r, compressed));
            Stroke(Rects(rects), objectId);
            break;
        }
        case emfplus::FillPolygon: {
            const uint32_t brush = r.U32();
            const uint32_t count = r.U32();
            QPainterPath path;
            path.addPolygon(emfplus::ReadPoints(r, count, compressed, relative));
            path.closeSubpath();
            Fill(path, isColor, brush);
            break;
        }
        case emfplus::DrawLines: {
            const uint32_t count = r.U32();
            QPainterPath path;
            path.addPolygon(emfplus::ReadPoints(r, count, compressed, relative));
            if (flags & FlagClosed) path.closeSubpath();
            Stroke(path, objectId);
            break;
        }
        case emfplus::FillEllipse: {
            const uint32_t brush = r.U32();
            QPainterPath path;
            path.addEllipse(ReadRect(r, compressed));
            Fill(path, isColor, brush);
            break;
        }
        case emfplus::DrawEllipse: {
            QPainterPath path;
            path.addEllipse(ReadRect(r, compressed));
            Stroke(path, objectId);
            break;
        }
        case emfplus::FillPie: {
            const uint32_t brush = r.U32();
            const double start = r.F32(), sweep = r.F32();
            Fill(ArcPath(ReadRect(r, compressed), start, sweep, true), isColor, brush);
            break;
        }
        case emfplus::DrawPie:
        case emfplus::DrawArc: {
            const double start = r.F32(), sweep = r.F32();
            Stroke(ArcPath(ReadRect(r, compressed), start, sweep, type == emfplus::DrawPie),
                   objectId);
            break;
        }
        case emfplus::FillRegion: {
            const uint32_t brush = r.U32();
            const PlusObject* o = Object(objectId, ObjectRegion);
            if (!o) break;
            if (o->region.infinite) {
                SinkBrush b;
                if (!Brush(isColor, brush, b)) break;
                QPainterPath all;
                all.addRect(gdi_.Frame());
                gdi_.FillDevicePath(all, b);
            } else {
                Fill(o->region.path, isColor, brush);
            }
            break;
        }
        case emfplus::FillPath: {
            const uint32_t brush = r.U32();
            if (const PlusObject* o = Object(objectId, ObjectPath)) Fill(o->path, isColor, brush);
            break;
        }
        case emfplus::DrawPath: {
            const uint32_t pen = r.U32();
            if (const PlusObject* o = Object(objectId, ObjectPath)) Stroke(o->path, pen);
            break;
        }
        case emfplus::FillClosedCurve: {
            const uint32_t brush = r.U32();
            const double tension = r.F32();
            const uint32_t count = r.U32();
            QPainterPath path =
                Curve(emfplus::ReadPoints(r, count, compressed, relative), tension, true);
            path.setFillRule((flags & FlagWinding) ? Qt::WindingFill : Qt::OddEvenFill);
            Fill(path, isColor, brush);
            break;
        }
        case emfplus::DrawClosedCurve: {
            const double tension = r.F32();
            const uint32_t count = r.U32();
            Stroke(Curve(emfplus::ReadPoints(r, count, compressed, relative), tension, true),
                   objectId);
            break;
        }
        case emfplus::DrawCurve: {
            const double tension = r.F32();
            const uint32_t offset = r.U32(), segments = r.U32(), count = r.U32();
            Stroke(Curve(emfplus::ReadPoints(r, count, compressed, false), tension, false,
                         static_cast<qsizetype>(std::min<uint32_t>(offset, count)),
                         static_cast<qsizetype>(std::min<uint32_t>(segments, count))),
                   objectId);
            break;
        }
        case emfplus::DrawBeziers: {
            const uint32_t count = r.U32();
            const QPolygonF p = emfplus::ReadPoints(r, count, compressed, relative);
            if (p.size() < 4) break;
            QPainterPath path(p[0]);
            for (qsizetype i = 1; i + 2 < p.size(); i += 3) path.cubicTo(p[i], p[i + 1], p[i + 2]);
            Stroke(path, objectId);
            break;
        }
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
        case emfplus::DrawString:
            DrawString(flags, r);
            break;
        case emfplus::DrawDriverString:
            DrawDriverString(flags, r);
            break;
        case emfplus::Save:
            Save(r.U32(), false);
            break;
        case emfplus::Restore:
        case emfplus::EndContainer:
            Restore(r.U32());
            break;
        case emfplus::BeginContainer: {
            const QRectF dest = ReadRectF(r);
            QRectF source = ReadRectF(r);
            const uint32_t index = r.U32();
            Save(index, true);
            // The source rectangle, in its own unit, is mapped onto the destination.
            const double k = UnitPixels(flags & FlagObjectId) / PageFactor();
            source = QRectF(source.topLeft() * k, source.size() * k);
            QTransform m;
            if (source.width() != 0 && source.height() != 0) {
                m = QTransform::fromTranslate(-source.left(), -source.top()) *
                    QTransform::fromScale(dest.width() / source.width(),
                                          dest.height() / source.height()) *
                    QTransform::fromTranslate(dest.left(), dest.top());
            }
            state_.container = m * state_.world * state_.container;
            state_.world = QTransform();
            break;
        }
        case emfplus::BeginContainerNoParams:
            Save(r.U32(), true);
            state_.container = state_.world * state_.container;
            state_.world = QTransform();
            break;
        case emfplus::SetWorldTransform:
            state_.world = ReadMatrix(r);
            break;
        case emfplus::ResetWorldTransform:
            state_.world = QTransform();
            break;
        case emfplus::MultiplyWorldTransform:
        case emfplus::TranslateWorldTransform:
        case emfplus::ScaleWorldTransform:
        case emfplus::RotateWorldTransform: {
            QTransform m;
            if (type == emfplus::MultiplyWorldTransform) {
                m = ReadMatrix(r);
            } else if (type == emfplus::RotateWorldTransform) {
                const double angle = r.F32();
                if (std::isfinite(angle)) m.rotate(angle);
            } else {
                const double a = r.F32(), b = r.F32();
                if (!std::isfinite(a) || !std::isfinite(b)) break;
                m = type == emfplus::TranslateWorldTransform ? QTransform::fromTranslate(a, b)
                                                             : QTransform::fromScale(a, b);
            }
            state_.world = (flags & FlagAppend) ? state_.world * m : m * state_.world;
            break;
        }
        case emfplus::SetPageTransform: {
            const double scale = r.F32();
            state_.pageUnit = flags & FlagObjectId;
            state_.pageScale = std::isfinite(scale) && scale > 0 ? scale : 1;
            break;
        }
        case emfplus::ResetClip:
            state_.clip.reset();
            ApplyClip();
            break;
        case emfplus::SetClipRect: {
            QPainterPath path;
            path.addRect(ReadRectF(r).normalized());
            SetClip(&path, false, CombineModeOf(flags));
            break;
        }
        case emfplus::SetClipPath:
            if (const PlusObject* o = Object(objectId, ObjectPath))
                SetClip(&o->path, false, CombineModeOf(flags));
            break;
        case emfplus::SetClipRegion:
            if (const PlusObject* o = Object(objectId, ObjectRegion))
                SetClip(&o->region.path, o->region.infinite, CombineModeOf(flags));
            break;
        case emfplus::SetAntiAliasMode:
            // The flag says whether to smooth; the mode beside it only says how well.
            state_.smooth = flags & FlagAntiAlias;
            break;
        case emfplus::SetTextRenderingHint: {
            const uint16_t hint = flags & FlagObjectId;
            state_.smoothText = hint != TextRenderingHintSingleBitPerPixelGridFit &&
                                hint != TextRenderingHintSingleBitPerPixel;
            break;
        }
        case emfplus::OffsetClip: {
            const double dx = r.F32(), dy = r.F32();
            if (!state_.clip || !std::isfinite(dx) || !std::isfinite(dy)) break;
            const QTransform t = DeviceTransform();
            state_.clip->translate(t.map(QPointF(dx, dy)) - t.map(QPointF(0, 0)));
            ApplyClip();
            break;
        }
        default:
            break;  // hints, rendering origin, comments, terminal-server records
    }
}
