// EMF+ shapes: filled and stroked paths, arcs, curves, caps and compound lines.
#include <QPainterPathStroker>
#include <algorithm>
#include <cmath>

#include "../Exception.h"
#include "EmfPlusPlayer.h"
#include "EmfPlusRecordType.h"
#include "MetafilePlayer.h"

using namespace emfplus;

namespace {

// GDI+ measures arc angles clockwise on the ellipse itself; Qt counterclockwise on the circle
// the ellipse is stretched from.
QPainterPath ArcPath(const QRectF& box, double start, double sweep, bool pie) {
    QPainterPath path;
    // An empty box or an angle that is not finite gives an empty path, which keeps NaN out of the
    // atan2 and the loops below.
    if (box.isEmpty() || !std::isfinite(start) || !std::isfinite(sweep)) return path;
    const double rx = box.width() / 2, ry = box.height() / 2;
    // Turns an angle measured on the ellipse into Qt's angle on the circle, by stretching the
    // direction by the opposite radii. In a box of 200 by 100, 45 degrees gives atan2(2, 1), about
    // 63.4 degrees; on a circle the angle stays as it is.
    auto param = [&](double deg) {
        const double a = deg * M_PI / 180;
        return std::atan2(rx * std::sin(a), ry * std::cos(a)) * 180 / M_PI;
    };
    sweep = std::clamp(sweep, -360.0, 360.0);
    const double t0 = param(start);
    // atan2 answers within -180 to 180, so the difference may come out a turn off. On a circle,
    // start 170 and sweep 20 give -170 - 170 = -340, which the loop below lifts to 20. A full
    // sweep would give 0, so it is taken as it stands.
    double d = param(start + sweep) - t0;
    if (std::abs(sweep) >= 360) {
        d = sweep;
    } else {
        while (sweep > 0 && d < 0) d += 360;
        while (sweep < 0 && d > 0) d -= 360;
    }
    if (pie) {
        path.moveTo(box.center());
        // arcTo joins the centre to the start of the arc with a line, the first radius; closing
        // the figure adds the second.
        path.arcTo(box, -t0, -d);
        path.closeSubpath();
    } else {
        // Without this move, arcTo would draw a line from the path's initial position to the start
        // of the arc.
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
    // Control points lie this share of the distance between a point's two neighbours away from it.
    // Tension 0.5 gives a sixth: with x at 0, 3 and 6, the control point after 3 is at 3 + 6 / 6 =
    // 4. Tension 0 gives straight lines.
    const double k = std::clamp(tension, 0.0, 10.0) / 3;
    // The loop asks for neighbours from first - 1 to last + 1. A closed curve wraps them round, -1
    // becoming n - 1; an open one repeats its end point instead.
    auto at = [&](qsizetype i) {
        if (closed) return p[((i % n) + n) % n];
        return p[std::clamp<qsizetype>(i, 0, n - 1)];
    };
    // A closed curve has one segment more, the one from the last point back to the first.
    const qsizetype count = closed ? n : n - 1;
    // Clamping keeps every segment within the points. Negative segments mean all that follow
    // offset, and an offset at the end leaves a path with a move and no curve.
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

QPainterPath Rects(const QVector<QRectF>& rects) {
    QPainterPath path;
    // A rectangle of negative width or height is turned the right way round first, so that it
    // covers the same area with positive sides.
    for (const QRectF& r : rects) path.addRect(r.normalized());
    return path;
}

// Line caps: the plain ones that Qt draws, the shapes GDI+ draws for the others.
// Paths longer than this get plain caps and plain compound lines: each takes path operations.
constexpr int kMaxCappedElements = 4000;

bool IsPlainCap(int cap) {
    return cap == LineCapTypeFlat || cap == LineCapTypeSquare || cap == LineCapTypeRound;
}

// Anything but square and round comes out flat, so Stroke asks IsPlainCap first.
Qt::PenCapStyle ToQtCap(int cap) {
    return cap == LineCapTypeSquare  ? Qt::SquareCap
           : cap == LineCapTypeRound ? Qt::RoundCap
                                     : Qt::FlatCap;
}

// The shape of a cap, in pen widths as custom caps are, or none for the plain caps. The anchors
// sit centred on the line's end, twice as wide as the line.
std::optional<PlusLineCap> CapShape(int cap, const std::optional<PlusLineCap>& custom) {
    // In these shapes the line's end is the origin, x runs across the line and positive y points
    // out of it. The triangle therefore reaches half a pen width beyond the end.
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
            // The arrow's tip is on the line's end and its body lies two widths back along the
            // line, so the line has to stop at the arrow's base or it would show beside the tip.
            shape.inset = 2;
            break;
        case LineCapTypeCustom:
            // This may be empty too, and then the end gets no shape.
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
    // Handles one end of a figure: tip is the index of its end element, and step is -1 at the
    // start and 1 at the end, so that tip - step is always the neighbour inside the figure.
    auto place = [&](const PlusLineCap& cap, int tip, int step, int first, int last) {
        // The direction in which the line leaves through this end.
        const QPointF p = at(tip);
        QPointF d;
        // Elements that coincide with the tip give no direction and are passed over. The control
        // points of curves are elements as well, so a curve's cap follows its tangent.
        for (int i = tip - step; i >= first && i <= last; i -= step) {
            d = p - at(i);
            if (std::hypot(d.x(), d.y()) > 1e-9) break;
        }
        const double len = std::hypot(d.x(), d.y());
        // A figure whose points all coincide has no direction and gets no caps. The negated
        // comparison also catches NaN.
        if (!(len > 1e-9)) return;
        d /= len;
        // Sends the cap's positive y along d and scales by the width. For a line going right with
        // width 4, the cap point (0, 1) lands 4 to the right of the tip and (1, 0) lands 4 above
        // it.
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
        // A figure runs from its move element up to the one before the next move.
        int last = first;
        while (last + 1 < n && !path.elementAt(last + 1).isMoveTo()) ++last;
        // A figure that returns to its first point counts as closed and has no ends to cap. A lone
        // move is skipped by the test below.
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
    // Each band is made with the pen's own cap, join and miter limit, so the edges of the bands
    // follow the same corners as the whole line would.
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
    // Fractions are taken in pairs, the start and end of a band; an odd one left over is ignored.
    for (qsizetype i = 0; i + 1 < fractions.size(); i += 2) {
        // Moves the fraction's origin to the middle of the line. With width 12, the pair 0 and 1/3
        // gives -6 and -2, so inner is 2 and outer 6; the pair 2/3 and 1 gives the same reach on
        // the other side.
        const double a = (fractions[i] - 0.5) * pen.width;
        const double b = (fractions[i + 1] - 0.5) * pen.width;
        // A band that crosses the middle has no hole, so its inner distance is 0.
        const double inner = a < 0 && b > 0 ? 0 : std::min(std::abs(a), std::abs(b));
        reach.append({inner, std::max(std::abs(a), std::abs(b))});
    }
    QPainterPath area;
    area.setFillRule(Qt::WindingFill);
    for (const auto& [inner, outer] : reach) {
        // Bands without thickness are left out.
        if (outer - inner <= 1e-6) continue;
        QPainterPath ring = band(outer);
        if (inner > 1e-6) ring = ring.subtracted(band(inner));
        // Mirrored pairs yield the same ring twice, and the union keeps it once.
        area = area.united(ring);
    }
    return area;
}

}  // namespace

// Shapes filled with a brush, or with a colour the record holds.
bool EmfPlusPlayer::PlayFillRecord(uint16_t type, uint16_t flags, ByteReader& r) {
    const bool compressed = flags & FlagCompressed;
    const bool relative = flags & FlagRelative;
    const bool isColor = flags & FlagColorBrush;
    const uint32_t objectId = flags & FlagObjectId;
    // The result tells only whether the type belongs here: a fill dropped for want of its brush or
    // object still returns true.
    switch (type) {
        case emfplus::Clear: {
            SinkBrush b;
            b.color = ReadArgb(r);
            QPainterPath all;
            // The frame is filled in device space, so the world transform has no part in it.
            all.addRect(gdi_.Frame());
            gdi_.FillDevicePath(all, b);
            break;
        }
        case emfplus::FillRects: {
            const uint32_t brush = r.U32();
            const uint32_t count = r.U32();
            // A rectangle takes four values of 2 or 4 bytes. The count is checked before anything
            // is stored, by division so that a huge count cannot overflow a product: with 40 bytes
            // left, 2 uncompressed rectangles pass and 3 throw.
            if (count > r.Remaining() / (compressed ? 8 : 16))
                throw EInvalidGraphic("rectangles beyond the record");
            QVector<QRectF> rects;
            for (uint32_t i = 0; i < count; ++i) rects.append(ReadRect(r, compressed));
            Fill(Rects(rects), isColor, brush);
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
        case emfplus::FillEllipse: {
            const uint32_t brush = r.U32();
            QPainterPath path;
            path.addEllipse(ReadRect(r, compressed));
            Fill(path, isColor, brush);
            break;
        }
        case emfplus::FillPie: {
            const uint32_t brush = r.U32();
            // Separate declarators are read in order. As two arguments of one call, the order of
            // the reads would be unspecified.
            const double start = r.F32(), sweep = r.F32();
            Fill(ArcPath(ReadRect(r, compressed), start, sweep, true), isColor, brush);
            break;
        }
        case emfplus::FillRegion: {
            const uint32_t brush = r.U32();
            const PlusObject* o = Object(objectId, ObjectRegion);
            if (!o) break;
            // An infinite region has no outline to transform, so the whole frame is filled in
            // device space, as Clear does.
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
        case emfplus::FillClosedCurve: {
            const uint32_t brush = r.U32();
            const double tension = r.F32();
            const uint32_t count = r.U32();
            QPainterPath path =
                Curve(emfplus::ReadPoints(r, count, compressed, relative), tension, true);
            // Fill takes this rule from the path and sets it again on the transformed one.
            path.setFillRule((flags & FlagWinding) ? Qt::WindingFill : Qt::OddEvenFill);
            Fill(path, isColor, brush);
            break;
        }
        default:
            return false;
    }
    return true;
}

// Lines and outlines drawn with a pen.
bool EmfPlusPlayer::PlayLineRecord(uint16_t type, uint16_t flags, ByteReader& r) {
    const bool compressed = flags & FlagCompressed;
    const bool relative = flags & FlagRelative;
    // The low byte names the pen here, except in DrawPath, where it names the path and the pen
    // follows in the record's body.
    const uint32_t objectId = flags & FlagObjectId;
    switch (type) {
        case emfplus::DrawRects: {
            const uint32_t count = r.U32();
            if (count > r.Remaining() / (compressed ? 8 : 16))
                throw EInvalidGraphic("rectangles beyond the record");
            QVector<QRectF> rects;
            for (uint32_t i = 0; i < count; ++i) rects.append(ReadRect(r, compressed));
            Stroke(Rects(rects), objectId);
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
        case emfplus::DrawEllipse: {
            QPainterPath path;
            path.addEllipse(ReadRect(r, compressed));
            Stroke(path, objectId);
            break;
        }
        case emfplus::DrawPie:
        case emfplus::DrawArc: {
            const double start = r.F32(), sweep = r.F32();
            // Arc and pie records are laid out alike; only the two radii of the pie differ.
            Stroke(ArcPath(ReadRect(r, compressed), start, sweep, type == emfplus::DrawPie),
                   objectId);
            break;
        }
        case emfplus::DrawPath: {
            const uint32_t pen = r.U32();
            if (const PlusObject* o = Object(objectId, ObjectPath)) Stroke(o->path, pen);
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
            // Offset and segments are limited to count before the cast, since a large value could
            // turn negative where qsizetype has 32 bits, and Curve reads negative segments as all.
            // Curve then limits them to the segments there are.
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
            // After the first point each segment takes three more, and an incomplete group is
            // dropped: of 8 points, 1 to 3 and 4 to 6 make segments and point 7 is unused.
            for (qsizetype i = 1; i + 2 < p.size(); i += 3) path.cubicTo(p[i], p[i + 1], p[i + 2]);
            Stroke(path, objectId);
            break;
        }
        default:
            return false;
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
        // The outline is brought into world space by the brush's transform before the
        // intersection. Intersecting paths is costly, so shapes or outlines of 2000 elements and
        // more go without it.
        if (o && o->brush.kind == PlusBrush::Kind::Path && !o->brush.boundary.isEmpty() &&
            shape.elementCount() < 2000 && o->brush.boundary.elementCount() < 2000)
            shape = shape.intersected(o->brush.transform.map(o->brush.boundary));
    }
    QPainterPath device = DeviceTransform().map(shape);
    // The intersection makes a new path, so the caller's fill rule is set again here.
    device.setFillRule(world.fillRule());
    b.hardEdges = !state_.smooth;
    gdi_.FillDevicePath(device, b);
}

void EmfPlusPlayer::Stroke(const QPainterPath& world, uint32_t penId) {
    SinkPen p;
    if (!Pen(penId, p)) return;
    p.hardEdges = !state_.smooth;
    // Relies on Pen having succeeded for the same id, so it must stay after that check.
    const PlusPen& pen = Object(penId, ObjectPen)->pen;
    QPainterPath device = DeviceTransform().map(world);
    // Caps of their own shape: the line stops short of its ends and the shapes are drawn there.
    const std::optional<PlusLineCap> start = CapShape(pen.startCap, pen.customStart);
    const std::optional<PlusLineCap> end = CapShape(pen.endCap, pen.customEnd);
    QPainterPath capFill, capOutline;
    // Works on the device path with the device width, and must come before the line is drawn
    // because it shortens that path. Lines thinner than one pixel get caps sized for one pixel.
    if ((start || end) && device.elementCount() <= kMaxCappedElements)
        AddCaps(device, std::max(p.width, 1.0), start, end, capFill, capOutline);
    // Qt has one cap style for both ends. The start's cap decides if it is plain, then the end's:
    // an arrow at the start and a round end give a round cap, and two arrows give a flat one.
    if (IsPlainCap(pen.startCap))
        p.cap = ToQtCap(pen.startCap);
    else if (IsPlainCap(pen.endCap))
        p.cap = ToQtCap(pen.endCap);
    else
        p.cap = Qt::FlatCap;
    // A pen of zero width has no bands to divide, and a path past the limit is stroked as a plain
    // line.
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
    // The cap shapes are filled after the line, in the pen's colour and with its raster operation.
    if (!capFill.isEmpty()) {
        SinkBrush b;
        b.color = p.color;
        b.hardEdges = p.hardEdges;
        b.rop = p.rop;
        gdi_.FillDevicePath(capFill, b);
    }
    if (!capOutline.isEmpty()) {
        SinkPen solid = p;
        // The pen's dashes belong to the line; on a cap's outline they would leave gaps.
        solid.style = Qt::SolidLine;
        solid.dashes.clear();
        gdi_.StrokeDevicePath(capOutline, solid);
    }
}
