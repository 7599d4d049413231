/*
 * Writes every drawing call as one line of text instead of painting it, so that a drawing can be
 * checked by comparing strings. Each call formats its arguments through the small helpers for
 * numbers, points, colours and mix modes, and paths go through Describe. The lines gather in
 * calls_ in the order of the calls, and Matching picks out those of one sort. The wording is
 * therefore an interface: changing a format changes what prefixes match.
 */
#include "RecordingSink.h"

#include <cmath>

namespace {

QString Num(double v) {
    // Two decimals hide rounding noise between platforms: 1.238 is written as 1.24 and 3.0 as 3.
    const double r = std::round(v * 100) / 100;
    // A small negative such as -0.001 rounds to minus zero; the test turns it into plain 0, so it
    // is not written as "-0".
    return QString::number(r == 0 ? 0.0 : r, 'g', 10);
}

QString Pt(QPointF p) {
    return Num(p.x()) + QLatin1Char(',') + Num(p.y());
}

// #rrggbb, or #aarrggbb when the colour is not opaque.
QString ColorName(const QColor& c) {
    return c.name(c.alpha() == 255 ? QColor::HexRgb : QColor::HexArgb);
}

// There is no default case, so a compiler that checks enum switches can report a mode added
// without a name.
const char* RopName(SinkRop rop) {
    switch (rop) {
        case SinkRop::Copy:
            return "copy";
        case SinkRop::Nop:
            return "nop";
        case SinkRop::Black:
            return "black";
        case SinkRop::White:
            return "white";
        case SinkRop::Invert:
            return "invert";
        case SinkRop::Xor:
            return "xor";
        case SinkRop::And:
            return "and";
        case SinkRop::Or:
            return "or";
        case SinkRop::NotCopy:
            return "notcopy";
        case SinkRop::AndInverted:
            return "andinverted";
    }
    return "?";
}

// Drawing without antialiasing is marked at the end of the call.
QString Hard(bool hardEdges) {
    return hardEdges ? QStringLiteral(" hard") : QString();
}

}  // namespace

QString RecordingSink::Describe(const QPainterPath& path) {
    QStringList parts;
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        // Qt stores a cubic curve as three elements, and only the first is a CurveTo; the second
        // control point and the end point follow without a letter, as in "M0,0 C1,1 2,2 3,3".
        const char* tag = e.isMoveTo() ? "M" : e.isLineTo() ? "L" : e.isCurveTo() ? "C" : "";
        parts << QLatin1String(tag) + Pt(QPointF(e.x, e.y));
    }
    return parts.join(QLatin1Char(' '));
}

// Compares from the start of each line: "fill" finds every fill, "fill solid" only the solid ones,
// and an empty prefix returns all calls. The order is kept.
QStringList RecordingSink::Matching(const QString& prefix) const {
    QStringList out;
    for (const QString& c : calls_)
        if (c.startsWith(prefix)) out << c;
    return out;
}

void RecordingSink::Begin(const QRectF& f) {
    calls_
        << QStringLiteral("begin %1 %2x%3").arg(Pt(f.topLeft()), Num(f.width()), Num(f.height()));
}

void RecordingSink::SetClip(const QPainterPath* clip) {
    // No clip and an empty clip stay distinct: a null pointer gives "clip none", a path without
    // elements gives "clip " with nothing after it.
    calls_ << (clip ? QStringLiteral("clip ") + Describe(*clip) : QStringLiteral("clip none"));
}

void RecordingSink::FillPath(const QPainterPath& path, const SinkBrush& b) {
    QString kind;
    switch (b.kind) {
        case SinkBrush::Kind::Solid:
            kind = QStringLiteral("solid ") + ColorName(b.color);
            break;
        case SinkBrush::Kind::Hatch:
            // The number is Qt's own brush style value. The background colour is written only when
            // it is painted, so a transparent hatch ends after its own colour.
            kind = QStringLiteral("hatch%1 %2%3")
                       .arg(static_cast<int>(b.hatch))
                       .arg(b.color.name(), b.opaqueBackground
                                                ? QStringLiteral(" on ") + b.background.name()
                                                : QString());
            break;
        case SinkBrush::Kind::Gradient: {
            // The pointer is null when the brush holds no gradient; the line then reads "linear"
            // with no stops. Gradient types other than radial are written as linear too.
            const QGradient* g = b.gradient.gradient();
            QStringList stops;
            if (g)
                for (const QGradientStop& s : g->stops())
                    stops << Num(s.first) + QLatin1Char(':') + ColorName(s.second);
            kind = QStringLiteral("gradient %1 %2")
                       .arg(QLatin1String(g && g->type() == QGradient::RadialGradient ? "radial"
                                                                                      : "linear"),
                            stops.join(QLatin1Char('/')));
            break;
        }
        case SinkBrush::Kind::Pattern:
            // Only the size is kept, so two patterns of equal size but different pixels give the
            // same line.
            kind = QStringLiteral("pattern %1x%2").arg(b.pattern.width()).arg(b.pattern.height());
            break;
    }
    // A red triangle, for example, starts "fill solid #ff0000 alternate copy M".
    calls_ << QStringLiteral("fill %1 %2 %3 %4")
                      .arg(kind,
                           QLatin1String(path.fillRule() == Qt::WindingFill ? "winding"
                                                                            : "alternate"),
                           QLatin1String(RopName(b.rop)), Describe(path)) +
                  Hard(b.hardEdges);
}

void RecordingSink::StrokePath(const QPainterPath& path, const SinkPen& p) {
    QStringList dashes;
    for (qreal d : p.dashes) dashes << Num(d);
    // Style, cap and join are Qt's enum values as numbers, and dashes are in pen widths, joined as
    // in "18/6". The miter limit is not written, so a change in it does not show.
    calls_ << QStringLiteral("stroke %1 w=%2 style=%3 dashes=%4 cap=%5 join=%6 %7 %8")
                      .arg(ColorName(p.color), Num(p.width))
                      .arg(static_cast<int>(p.style))
                      .arg(dashes.join(QLatin1Char('/')))
                      .arg(static_cast<int>(p.cap))
                      .arg(static_cast<int>(p.join))
                      .arg(QLatin1String(RopName(p.rop)), Describe(path)) +
                  Hard(p.hardEdges);
}

void RecordingSink::DrawText(const SinkText& t) {
    QStringList adv;
    for (double a : t.advances) adv << Num(a);
    // The align pair is the horizontal code, then the vertical one, as TextOut sets them. The
    // horizontal stretch, the character set and the background are left out and cannot be checked
    // from this line.
    calls_ << QStringLiteral("text \"%1\" at %2 h=%3 angle=%4 align=%5/%6 face=%7 color=%8 dx=%9")
                      .arg(t.text, Pt(t.origin), Num(t.pixelHeight), Num(t.angle))
                      .arg(t.hAlign)
                      .arg(t.vAlign)
                      .arg(t.face, t.color.name(), adv.join(QLatin1Char('/'))) +
                  Hard(t.hardEdges);
}

void RecordingSink::DrawImage(const QImage& image, const QRectF& source, const QPolygonF& target,
                              SinkRop rop) {
    // Three corners are enough to fix a parallelogram, so the fourth is not written. value() gives
    // 0,0 for a point the polygon lacks, which keeps a short polygon from being read past its end.
    calls_ << QStringLiteral("image %1x%2 src=%3 %4x%5 to %6 %7 %8 %9")
                  .arg(image.width())
                  .arg(image.height())
                  .arg(Pt(source.topLeft()), Num(source.width()), Num(source.height()),
                       Pt(target.value(0)), Pt(target.value(1)), Pt(target.value(2)),
                       QLatin1String(RopName(rop)));
}

void RecordingSink::FloodFill(QPointF point, const QColor& color, bool surface,
                              const SinkBrush& brush) {
    // The word tells how the colour is used: "surface" floods the area that has it, "border"
    // floods up to it. Of the brush only the colour is kept, even if it is a hatch or pattern.
    calls_ << QStringLiteral("flood %1 %2 %3 with %4")
                  .arg(Pt(point), QLatin1String(surface ? "surface" : "border"), ColorName(color),
                       ColorName(brush.color));
}
