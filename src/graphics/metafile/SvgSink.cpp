/*
 * Turns drawing calls into SVG elements appended to body_, which Document wraps in a header and a
 * group carrying the transform from device frame to output pixels. Begin has to come first: it
 * fixes that transform, and the calls that fill, stroke, write text or draw images do nothing
 * until it has run. Each of those builds its element in a local buffer and asks Room before
 * appending it, so it goes in whole or not at all. Patterns, gradients and images are written
 * ahead of the element that refers to them, and defined_ lets later elements reuse their ids.
 */
#include "SvgSink.h"

#include <QBuffer>
#include <QFontMetricsF>
#include <QGradient>
#include <algorithm>
#include <charconv>
#include <cmath>

#include "../Limits.h"
#include "TextPlacement.h"

namespace {

// Coordinates beyond this are not written: no viewer draws them, and they come from files.
constexpr double kMaxWritten = 1e9;

// The bound itself is refused too. Callers drop the element or the definition that holds such a
// value; they do not clamp it.
bool Writable(double v) {
    return std::isfinite(v) && std::abs(v) < kMaxWritten;
}

// Seven significant digits, independent of the locale: 1234.56789 becomes 1234.568. The longest
// result is well under the 32 bytes of the buffer, so the error code is not looked at.
void Number(QByteArray& out, double v) {
    char buffer[32];
    // Rounding noise, such as the cosine of a right angle, is written as a plain 0; a negative
    // zero loses its sign here as well.
    if (std::abs(v) < 1e-9) v = 0;
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::general, 7);
    out.append(buffer, r.ptr - buffer);
}

void Attribute(QByteArray& out, const char* name, double v) {
    out += ' ';
    out += name;
    out += "=\"";
    Number(out, v);
    out += '"';
}

// The value goes in as it stands, without escaping, so a caller must pass text that holds no
// double quote or markup.
void Attribute(QByteArray& out, const char* name, const QByteArray& v) {
    out += ' ';
    out += name;
    out += "=\"";
    out += v;
    out += '"';
}

// The six numbers in SVG's own order: a scale by 2 with an offset of (10, 5) gives matrix(2 0 0 2
// 10 5). A perspective part would be lost, as there is no place for it.
QByteArray Matrix(const QTransform& t) {
    QByteArray out = "matrix(";
    const double v[6] = {t.m11(), t.m12(), t.m21(), t.m22(), t.dx(), t.dy()};
    for (int i = 0; i < 6; ++i) {
        if (i) out += ' ';
        Number(out, v[i]);
    }
    out += ')';
    return out;
}

bool Writable(const QTransform& t) {
    return Writable(t.m11()) && Writable(t.m12()) && Writable(t.m21()) && Writable(t.m22()) &&
           Writable(t.dx()) && Writable(t.dy());
}

// The alpha is not part of the result. Whoever uses it has to write the opacity separately, or add
// the alpha to a key, as PaintServer does.
QByteArray Hex(const QColor& c) {
    return c.toRgb().name(QColor::HexRgb).toLatin1();
}

// fill="#rrggbb" and its opacity, or the same for stroke.
void Paint(QByteArray& out, const char* what, const QColor& c) {
    out += ' ';
    out += what;
    out += "=\"";
    out += Hex(c);
    out += '"';
    if (c.alpha() != 255) {
        out += ' ';
        out += what;
        out += "-opacity=\"";
        Number(out, c.alphaF());
        out += '"';
    }
}

// The path data; false when a coordinate cannot be written. A subpath that ends where it began
// is closed, as Qt's stroker treats it.
bool PathData(const QPainterPath& path, QByteArray& out) {
    // On failure out keeps the part written so far, so callers must throw it away.
    const int n = path.elementCount();
    out.reserve(n * 18);
    QPointF start;
    QPointF last;
    int segments = 0;
    const auto closeIfBack = [&] {
        // A single segment stays open even when it ends at its start, so a dot drawn as a line of
        // no length keeps its caps. For 0,0 to 8,0 to 8,8 and back to 0,0 there are three segments
        // and Z is added, which joins the last corner instead of capping it.
        if (segments > 1 && last == start) out += 'Z';
    };
    for (int i = 0; i < n; ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        if (!Writable(e.x) || !Writable(e.y)) return false;
        switch (e.type) {
            case QPainterPath::MoveToElement:
                closeIfBack();
                out += 'M';
                start = QPointF(e.x, e.y);
                segments = 0;
                break;
            case QPainterPath::LineToElement:
                out += 'L';
                ++segments;
                break;
            case QPainterPath::CurveToElement:
                out += 'C';
                ++segments;
                break;
            // A curve arrives as three elements, the first with the letter and two with data, and
            // comes out as C1 2 3 4 5 6.
            case QPainterPath::CurveToDataElement:
                out += ' ';
                break;
        }
        Number(out, e.x);
        out += ' ';
        Number(out, e.y);
        // Within a curve this passes through the control points, which does no harm: it is
        // compared only at the next move or at the end of the path, when it holds the true end
        // point.
        last = QPointF(e.x, e.y);
    }
    closeIfBack();
    return true;
}

const char* FillRule(const QPainterPath& path) {
    return path.fillRule() == Qt::WindingFill ? "nonzero" : "evenodd";
}

// What a device without raster operations does with one: false when it draws nothing, else the
// colour to draw in (as PainterSink draws on a printer).
// How a raster op lands on a page whose pixels cannot be read back: the colour to paint with,
// and the blend that comes closest (multiply is AND on black and white; difference with white
// inverts). False: nothing is drawn.
bool PlainRop(SinkRop rop, QColor& color, QByteArray* blend = nullptr) {
    // A caller that passes no blend cannot have the operation approximated, so for it the result
    // is false and nothing is drawn.
    auto blendWith = [&](const char* mode) {
        if (blend) *blend = QByteArray(" style=\"mix-blend-mode:") + mode + "\"";
        return blend != nullptr;
    };
    switch (rop) {
        case SinkRop::Nop:
            return false;
        case SinkRop::Invert:
            // The difference from white is 255 minus the value below: 200 turns into 55. The
            // brush's own colour plays no part.
            color = Qt::white;
            return blendWith("difference");
        case SinkRop::And:
            return blendWith("multiply");
        case SinkRop::AndInverted:
            // The inversion is done on the colour and the AND by the blend: red becomes cyan, and
            // multiplied onto white it leaves cyan, the same as white AND NOT red.
            color = QColor(255 - color.red(), 255 - color.green(), 255 - color.blue());
            return blendWith("multiply");
        case SinkRop::Black:
            color = Qt::black;
            return true;
        case SinkRop::White:
            color = Qt::white;
            return true;
        case SinkRop::NotCopy:
            color = QColor(255 - color.red(), 255 - color.green(), 255 - color.blue());
            return true;
        case SinkRop::Copy:
        case SinkRop::Xor:
        case SinkRop::Or:
            return true;
    }
    return true;
}

// Empty when the image cannot be encoded, which ImageId takes as having no picture to refer to.
QByteArray PngDataUri(const QImage& image) {
    QByteArray png;
    QBuffer buffer(&png);
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG")) return QByteArray();
    return "data:image/png;base64," + png.toBase64();
}

// Text as XML character data, markup escaped.
QByteArray XmlText(const QString& s) {
    return s.toHtmlEscaped().toUtf8();
}

// XML 1.0 forbids most control characters even as escapes, and one of them would make the whole
// document unreadable. Each is replaced by a space, not removed, so the length and the index of
// every other character stay the same.
QString XmlSafe(const QString& s) {
    QString out = s;
    for (qsizetype i = 0; i < out.size(); ++i) {
        const char16_t u = out[i].unicode();
        // A proper surrogate pair is kept and stepped over whole; a lone half falls through to the
        // test below and becomes a space.
        if (out[i].isHighSurrogate() && i + 1 < out.size() && out[i + 1].isLowSurrogate()) {
            ++i;
            continue;
        }
        const bool ok = u == 0x9 || u == 0xA || u == 0xD || (u >= 0x20 && u < 0xD800) ||
                        (u >= 0xE000 && u <= 0xFFFD);
        if (!ok) out[i] = QLatin1Char(' ');
    }
    return out;
}

// A font family for CSS: quoted, without the characters that would end the quote or the
// attribute.
QByteArray Family(const QString& name) {
    QString s = XmlSafe(name);
    s.remove(QLatin1Char('\'')).remove(QLatin1Char('"')).remove(QLatin1Char('\\'));
    s.remove(QLatin1Char('<')).remove(QLatin1Char('&')).remove(QLatin1Char('>'));
    return "'" + s.trimmed().toUtf8() + "'";
}

// The hatch lines of Qt's patterns, within an 8 x 8 tile of output pixels.
QByteArray HatchLines(Qt::BrushStyle style) {
    switch (style) {
        case Qt::HorPattern:
            return "M0 0.5H8";
        case Qt::VerPattern:
            return "M0.5 0V8";
        case Qt::CrossPattern:
            return "M0 0.5H8M0.5 0V8";
        case Qt::BDiagPattern:
            return "M0 8L8 0M-1 1L1 -1M7 9L9 7";
        case Qt::FDiagPattern:
            return "M0 0L8 8M-1 7L1 9M7 -1L9 1";
        case Qt::DiagCrossPattern:
            return "M0 8L8 0M-1 1L1 -1M7 9L9 7M0 0L8 8M-1 7L1 9M7 -1L9 1";
        default:
            return "M0 0.5H8M0.5 0V8";
    }
}

}  // namespace

// At least one pixel each way, so that the scale computed in Begin is not zero and the viewBox is
// not empty.
SvgSink::SvgSink(QSize size) : size_(size.expandedTo(QSize(1, 1))) {}

void SvgSink::Begin(const QRectF& deviceFrame) {
    // A second frame is ignored: what is already in body_, and the hatches defined there, depend
    // on the first transform.
    if (begun_) return;
    begun_ = true;
    const double w = deviceFrame.width(), h = deviceFrame.height();
    QTransform t;
    if (std::isfinite(w) && std::isfinite(h) && w != 0 && h != 0) {
        // The translation, though added last, acts on a point first. With a size of 200 x 100 and
        // a frame at (10, 20) of 400 x 400, the scales are 0.5 and 0.25, (10, 20) lands on (0, 0)
        // and (410, 420) on (200, 100). A frame with a zero or infinite side leaves the identity.
        t.scale(size_.width() / w, size_.height() / h);
        t.translate(-deviceFrame.left(), -deviceFrame.top());
    }
    if (Writable(t)) base_ = t;
    scale_ = std::min(std::hypot(base_.m11(), base_.m12()), std::hypot(base_.m21(), base_.m22()));
}

// Checks without reserving: the caller appends afterwards. The first refusal is final, even for
// smaller pieces that would still fit, so the drawing breaks off at one point instead of going on
// with gaps. The header and closing tags that Document adds are not counted.
bool SvgSink::Room(qsizetype bytes) {
    if (truncated_) return false;
    if (static_cast<size_t>(body_.size()) + static_cast<size_t>(bytes) > Limits::kMaxSvgBytes) {
        truncated_ = true;
        return false;
    }
    return true;
}

void SvgSink::SetClip(const QPainterPath* clip) {
    if (!clip && !clip_) return;
    // Setting the same clip again keeps the open group, so a run of calls under one clip shares a
    // single definition.
    if (clip && clip_ && *clip == *clip_) return;
    // The old group has to end before a new one starts. Groups nest in SVG, so otherwise the new
    // clip would be intersected with the old one instead of replacing it.
    if (clipOpen_) {
        body_ += "</g>\n";
        clipOpen_ = false;
    }
    clip_.reset();
    if (!clip) return;
    clip_ = *clip;
    QByteArray d;
    // A clip that cannot be written hides everything, as an empty one does.
    if (!PathData(*clip, d)) d.clear();
    // The 128 bytes allow for the markup around the path data. When there is no room, no group is
    // opened and clip_ is still remembered; nothing is drawn unclipped for that, as Room refuses
    // every later element.
    if (!Room(d.size() + 128)) return;
    const QByteArray id = "c" + QByteArray::number(++nextId_);
    body_ += "<clipPath id=\"" + id + "\"><path d=\"" + d + "\" clip-rule=\"" + FillRule(*clip) +
             "\"/></clipPath>\n<g clip-path=\"url(#" + id + ")\">\n";
    clipOpen_ = true;
}

// Each kind of brush builds a key that stands for its content and a definition with a placeholder
// id. The shared end looks the key up and, when it is new, puts in a real id and writes the
// definition to body_ at once, before the caller appends the shape that uses it.
QByteArray SvgSink::PaintServer(const SinkBrush& brush, const QColor& color) {
    QByteArray key;
    QByteArray def;
    // Written with a stand-in for the id, so that the same definition is found again.
    const QByteArray id = "@id@";
    switch (brush.kind) {
        case SinkBrush::Kind::Solid:
            return QByteArray();
        case SinkBrush::Kind::Hatch: {
            bool invertible = false;
            // The pattern lies inside the group that applies base_, and the inverse cancels that,
            // so a tile measures 8 output pixels whatever the frame. At a scale of 0.25 the tile
            // is enlarged to 32 device units, which come out as 8 pixels.
            const QTransform toPixels = base_.inverted(&invertible);
            if (!invertible || !Writable(toPixels)) return QByteArray();
            // The transform can be left out of the key because base_ does not change after Begin.
            key = "h" + QByteArray::number(brush.hatch) + Hex(color) +
                  QByteArray::number(color.alpha());
            def = "<pattern id=\"" + id +
                  "\" patternUnits=\"userSpaceOnUse\" width=\"8\" height=\"8\" "
                  "patternTransform=\"" +
                  Matrix(toPixels) + "\"><path d=\"" + HatchLines(brush.hatch) +
                  "\" fill=\"none\" stroke-width=\"1\"";
            Paint(def, "stroke", color);
            def += "/></pattern>\n";
            break;
        }
        case SinkBrush::Kind::Pattern: {
            if (brush.pattern.isNull()) return QByteArray();
            const QImage& p = brush.pattern;
            key = "t" + QByteArray::number(p.cacheKey());
            if (defined_.contains(key)) return defined_.value(key);
            // The whole picture, not inverted, is the same key that DrawImage would use for it, so
            // a picture used both as a brush and on its own is embedded once. Its definition is in
            // body_ before the pattern that refers to it.
            const QByteArray image = ImageId(p, p.rect(), false);
            if (image.isEmpty()) return QByteArray();
            def = "<pattern id=\"" + id + "\" patternUnits=\"userSpaceOnUse\"";
            Attribute(def, "width", p.width());
            Attribute(def, "height", p.height());
            def += "><use xlink:href=\"#" + image + "\"/></pattern>\n";
            break;
        }
        case SinkBrush::Kind::Gradient: {
            const QGradient* g = brush.gradient.gradient();
            if (!g || !Writable(brush.gradient.transform())) return QByteArray();
            if (g->type() == QGradient::LinearGradient) {
                const auto* l = static_cast<const QLinearGradient*>(g);
                def = "<linearGradient id=\"" + id + "\"";
                Attribute(def, "x1", l->start().x());
                Attribute(def, "y1", l->start().y());
                Attribute(def, "x2", l->finalStop().x());
                Attribute(def, "y2", l->finalStop().y());
            } else if (g->type() == QGradient::RadialGradient) {
                const auto* r = static_cast<const QRadialGradient*>(g);
                def = "<radialGradient id=\"" + id + "\"";
                Attribute(def, "cx", r->center().x());
                Attribute(def, "cy", r->center().y());
                Attribute(def, "r", r->radius());
                Attribute(def, "fx", r->focalPoint().x());
                Attribute(def, "fy", r->focalPoint().y());
            } else {
                // Gradients of other types, such as conical ones, have no element here; FillPath
                // then uses the plain colour.
                return QByteArray();
            }
            def += " gradientUnits=\"userSpaceOnUse\" gradientTransform=\"" +
                   Matrix(brush.gradient.transform()) + "\" spreadMethod=\"";
            def += g->spread() == QGradient::ReflectSpread  ? "reflect"
                   : g->spread() == QGradient::RepeatSpread ? "repeat"
                                                            : "pad";
            def += "\">";
            for (const QGradientStop& s : g->stops()) {
                if (!std::isfinite(s.first)) continue;
                def += "<stop";
                Attribute(def, "offset", std::clamp(s.first, 0.0, 1.0));
                Attribute(def, "stop-color", Hex(s.second));
                if (s.second.alpha() != 255) Attribute(def, "stop-opacity", s.second.alphaF());
                def += "/>";
            }
            def += g->type() == QGradient::LinearGradient ? "</linearGradient>\n"
                                                          : "</radialGradient>\n";
            // The finished text is its own key, still with the placeholder in it, so two gradients
            // are shared exactly when they would be written alike. The replace below changes def
            // alone and leaves the key as it is.
            key = def;
            break;
        }
    }
    if (defined_.contains(key)) return defined_.value(key);
    // The empty id would make FillPath fall back to the plain colour, but that element is refused
    // as well, since Room has just marked the document truncated.
    if (!Room(def.size())) return QByteArray();
    const QByteArray given = "p" + QByteArray::number(++nextId_);
    body_ += def.replace(id, given);
    defined_.insert(key, given);
    return given;
}

QByteArray SvgSink::ImageId(const QImage& image, const QRect& crop, bool inverted) {
    // The spaces keep the numbers apart: without them a crop at 1, 23 and one at 12, 3 would give
    // the same key.
    const QByteArray key = "i" + QByteArray::number(image.cacheKey()) + ' ' +
                           QByteArray::number(crop.x()) + ' ' + QByteArray::number(crop.y()) + ' ' +
                           QByteArray::number(crop.width()) + ' ' +
                           QByteArray::number(crop.height()) + (inverted ? " i" : "");
    if (defined_.contains(key)) return defined_.value(key);
    QImage part = crop == image.rect() ? image : image.copy(crop);
    if (inverted) {
        // The conversion comes first because on an image with a colour table invertPixels flips
        // the indexes and not the colours. It also drops the alpha, so an inverted picture is
        // opaque.
        part = part.convertToFormat(QImage::Format_RGB32);
        part.invertPixels();
    }
    const QByteArray uri = PngDataUri(part);
    // Nothing is entered in defined_ on failure, so no later call is handed an id that does not
    // exist.
    if (uri.isEmpty() || !Room(uri.size() + 128)) return QByteArray();
    const QByteArray id = "i" + QByteArray::number(++nextId_);
    body_ += "<defs><image id=\"" + id + "\"";
    Attribute(body_, "width", part.width());
    Attribute(body_, "height", part.height());
    body_ += " preserveAspectRatio=\"none\" xlink:href=\"" + uri + "\"/></defs>\n";
    defined_.insert(key, id);
    return id;
}

void SvgSink::FillPath(const QPainterPath& path, const SinkBrush& brush) {
    QColor color = brush.color;
    QByteArray blend;
    if (!begun_ || path.isEmpty() || !PlainRop(brush.rop, color, &blend)) return;
    QByteArray d;
    if (!PathData(path, d)) return;
    const QByteArray common = "<path d=\"" + d + "\" fill-rule=\"" + FillRule(path) + "\"" +
                              (brush.hardEdges ? " shape-rendering=\"crispEdges\"" : "") + blend;
    QByteArray out;
    // An opaque hatch is written as two shapes with the same outline, the background first and the
    // lines over it.
    if (brush.kind == SinkBrush::Kind::Hatch && brush.opaqueBackground) {
        out += common;
        Paint(out, "fill", brush.background);
        out += "/>\n";
    }
    // This may append a definition to body_ while out is still held back, which is what puts the
    // definition before the shape.
    const QByteArray server = PaintServer(brush, color);
    out += common;
    if (!server.isEmpty())
        out += " fill=\"url(#" + server + ")\"";
    else if (brush.kind == SinkBrush::Kind::Hatch)
        return;  // a hatch that cannot be placed is not a solid fill
    else
        Paint(out, "fill", color);
    out += "/>\n";
    if (Room(out.size())) body_ += out;
}

void SvgSink::StrokePath(const QPainterPath& path, const SinkPen& pen) {
    QColor color = pen.color;
    QByteArray blend;
    if (!begun_ || path.isEmpty() || pen.style == Qt::NoPen || !PlainRop(pen.rop, color, &blend))
        return;
    // Protects the divisions by scale_ below; written this way round, the test also stops a NaN.
    if (!(scale_ > 0)) return;
    QByteArray d;
    if (!PathData(path, d)) return;
    // As PainterSink: a pen without width, or one thinner than a pixel drawn with hard edges,
    // is one output pixel wide.
    const bool cosmetic = pen.width <= 0 || (pen.hardEdges && pen.width * scale_ < 1);
    // In device units, because the group scales it again: at a scale of 0.25 a cosmetic pen is 4
    // units wide, which is one pixel on the axis that is scaled least.
    const double width = cosmetic ? 1 / scale_ : pen.width;
    if (!Writable(width)) return;
    QByteArray out = "<path d=\"" + d + "\" fill=\"none\"" + blend;
    Paint(out, "stroke", color);
    Attribute(out, "stroke-width", width);
    out += " stroke-linecap=\"";
    out += pen.cap == Qt::FlatCap ? "butt" : pen.cap == Qt::SquareCap ? "square" : "round";
    out += "\" stroke-linejoin=\"";
    out += pen.join == Qt::BevelJoin ? "bevel" : pen.join == Qt::RoundJoin ? "round" : "miter";
    out += '"';
    // SVG does not accept a miter limit below 1.
    if (pen.join == Qt::MiterJoin || pen.join == Qt::SvgMiterJoin)
        Attribute(out, "stroke-miterlimit", std::max(1.0, pen.miterLimit));
    QVector<qreal> dashes;
    switch (pen.style) {
        case Qt::DashLine:
            dashes = {4, 2};
            break;
        case Qt::DotLine:
            dashes = {1, 2};
            break;
        case Qt::DashDotLine:
            dashes = {4, 2, 1, 2};
            break;
        case Qt::DashDotDotLine:
            dashes = {4, 2, 1, 2, 1, 2};
            break;
        case Qt::CustomDashLine:
            dashes = pen.dashes;
            break;
        default:
            break;
    }
    // Dashes are in pen widths, as Qt counts them.
    const double unit = cosmetic ? 1 / scale_ : std::max(width, 1 / scale_);
    QByteArray dash;
    bool anyLength = false;
    for (const qreal v : dashes) {
        // A dashed pen of width 3 at scale 1 gives 12 6. One of width 0.5 without hard edges is
        // counted as a whole pixel and gives 4 2, so that the dashes do not shrink until they run
        // together.
        const double length = v * unit;
        // One unusable entry gives up the whole pattern, and the line is drawn solid.
        if (!Writable(length) || length < 0) {
            dash.clear();
            break;
        }
        if (!dash.isEmpty()) dash += ' ';
        Number(dash, length);
        anyLength = anyLength || length > 0;
    }
    // A pattern made up of zeros is left out too, which gives a solid line.
    if (!dash.isEmpty() && anyLength) Attribute(out, "stroke-dasharray", dash);
    if (pen.hardEdges) out += " shape-rendering=\"crispEdges\"";
    out += "/>\n";
    if (Room(out.size())) body_ += out;
}

void SvgSink::DrawText(const SinkText& t) {
    if (!begun_ || t.text.isEmpty()) return;
    // Placed as PainterSink places it, in output pixels, then written in the device space of
    // the document's group.
    if (!Writable(base_.map(t.origin).x()) || !Writable(base_.map(t.origin).y()) ||
        !std::isfinite(t.angle))
        return;
    // Cleaned before it is placed, so that the positions from PlaceText are indexed by the very
    // characters written below.
    const QString text = XmlSafe(t.text);
    SinkText safe = t;
    safe.text = text;
    const std::optional<TextPlacement> p = PlaceText(safe, base_, false);
    if (!p) return;
    bool invertible = false;
    const QTransform fromPixels = base_.inverted(&invertible);
    if (!invertible) return;
    // The placement leads to output pixels, yet the element sits inside the group that applies
    // base_. Multiplying by the inverse cancels the group, so font size and positions below count
    // in the placement's own pixels.
    const QTransform placed = p->local * fromPixels;
    if (!Writable(placed) || !Writable(p->width)) return;
    const int ipx = p->pixelSize;

    QByteArray out = "<g transform=\"" + Matrix(placed) + "\">";
    if (t.opaqueBackground) {
        out += "<rect";
        Attribute(out, "x", p->x);
        // SVG places text by its baseline, so the box starts one ascent above it: with y at 12, an
        // ascent of 12 and a descent of 4 it runs from 0 to 16.
        Attribute(out, "y", p->y - p->ascent);
        Attribute(out, "width", p->width);
        Attribute(out, "height", p->ascent + p->descent);
        Paint(out, "fill", t.background);
        out += "/>";
    }
    // Without this attribute runs of spaces would collapse, and the list of positions would no
    // longer match the characters.
    out += "<text xml:space=\"preserve\"";
    // One position per character: where the file gives the advances, each glyph goes where
    // the file put it.
    QByteArray xs;
    if (p->starts.isEmpty()) {
        Number(xs, p->x);
    } else {
        for (qsizetype i = 0; i < text.size(); ++i) {
            if (!xs.isEmpty()) xs += ' ';
            Number(xs, p->starts[i]);
            // A surrogate pair is one character to SVG and gets one position, that of its first
            // half. The text has been through XmlSafe, so a high surrogate has its other half next
            // to it.
            if (text[i].isHighSurrogate() && i + 1 < text.size()) ++i;
        }
    }
    Attribute(out, "x", xs);
    Attribute(out, "y", p->y);
    // The face the file named first, for programs that have it; then the face drawn with here.
    QByteArray families = Family(t.face);
    if (t.font.family() != t.face) families += ", " + Family(t.font.family());
    // A file that names no face leaves an empty pair of quotes in front; the four characters taken
    // off are the two quotes, the comma and the space.
    if (families.startsWith("'',")) families = families.mid(4);
    Attribute(out, "font-family", families);
    Attribute(out, "font-size", ipx);
    if (t.font.weight() != QFont::Normal) Attribute(out, "font-weight", t.font.weight());
    if (t.font.italic()) out += " font-style=\"italic\"";
    if (t.font.underline() || t.font.strikeOut()) {
        QByteArray decoration;
        if (t.font.underline()) decoration += "underline";
        if (t.font.strikeOut())
            decoration += decoration.isEmpty() ? "line-through" : " line-through";
        Attribute(out, "text-decoration", decoration);
    }
    if (t.hardEdges) out += " text-rendering=\"optimizeSpeed\"";
    Paint(out, "fill", t.color);
    out += '>';
    // Escaping comes last and does not disturb the positions, as an escaped character still counts
    // as one.
    out += XmlText(text);
    out += "</text></g>\n";
    if (Room(out.size())) body_ += out;
}

void SvgSink::DrawImage(const QImage& image, const QRectF& source, const QPolygonF& target,
                        SinkRop rop) {
    // Three corners of the target are enough: the first is the origin, the second the end of the
    // picture's top edge, the third the end of its left edge. The source must have an area because
    // its sides are divisors below.
    if (!begun_ || image.isNull() || source.isEmpty() || target.size() < 3) return;
    bool inverted = false;
    // PlainRop can only invert a colour, so for pictures the inversion is moved into the embedded
    // pixels and the plain operation is left for the blend.
    if (rop == SinkRop::NotCopy || rop == SinkRop::AndInverted) {
        inverted = true;
        rop = rop == SinkRop::NotCopy ? SinkRop::Copy : SinkRop::And;
    }
    QColor unused;
    QByteArray blend;
    if (!PlainRop(rop, unused, &blend)) return;
    if (rop == SinkRop::Invert) return;  // inverting under a picture is not drawing it
    if (!Writable(source.left()) || !Writable(source.top()) || !Writable(source.width()) ||
        !Writable(source.height()))
        return;
    // Rounded outwards to whole pixels, so that pixels covered in part are embedded too, and kept
    // within the image.
    const QRect crop = source.toAlignedRect().intersected(image.rect());
    if (crop.isEmpty()) return;
    // Device units for one step across the source: 10 source pixels over a top edge of (40, 0)
    // give (4, 0).
    const QPointF ux = (target[1] - target[0]) / source.width();
    const QPointF uy = (target[2] - target[0]) / source.height();
    QTransform t(ux.x(), ux.y(), uy.x(), uy.y(), target[0].x(), target[0].y());
    // The embedded picture starts at the corner of the crop and not of the source, so it is
    // shifted first: a source starting at 2.5 has a crop starting at 2, and the shift is -0.5.
    t = QTransform::fromTranslate(crop.left() - source.left(), crop.top() - source.top()) * t;
    if (!Writable(t)) return;
    // Left until the geometry is known to be writable, because ImageId writes the picture to body_
    // straight away.
    const QByteArray id = ImageId(image, crop, inverted);
    if (id.isEmpty()) return;
    QByteArray out = "<use xlink:href=\"#" + id + "\" transform=\"" + Matrix(t) + "\"" + blend;
    // Few source pixels spread over many stay sharp, as PainterSink draws them.
    const QTransform toPixels = t * base_;
    if (std::hypot(toPixels.m11(), toPixels.m12()) >= 3) out += " image-rendering=\"pixelated\"";
    // Clipped to the part of the source asked for, in the picture's own pixels.
    if (source != QRectF(crop)) {
        const QByteArray clipId = "c" + QByteArray::number(++nextId_);
        QByteArray clip = "<clipPath id=\"" + clipId + "\"><rect";
        // For a source starting at 2.5 and a crop at 2 the clip begins at 0.5, which hides the
        // half pixel that the rounding outwards added.
        Attribute(clip, "x", source.left() - crop.left());
        Attribute(clip, "y", source.top() - crop.top());
        Attribute(clip, "width", source.width());
        Attribute(clip, "height", source.height());
        clip += "/></clipPath>\n";
        // The clip goes in front of the picture in the same buffer, so Room admits both or
        // neither.
        out = clip + out + " clip-path=\"url(#" + clipId + ")\"";
    }
    out += "/>\n";
    if (Room(out.size())) body_ += out;
}

// Leaves the sink as it is: an open clip group is closed in the returned copy and not in body_, so
// drawing can go on afterwards and the document can be asked for again.
QByteArray SvgSink::Document() const {
    QByteArray out =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
        "version=\"1.1\"";
    Attribute(out, "width", size_.width());
    Attribute(out, "height", size_.height());
    // The viewBox equals the size in pixels, so one unit outside the group is one output pixel,
    // the unit that base_ maps to.
    out += " viewBox=\"0 0 " + QByteArray::number(size_.width()) + ' ' +
           QByteArray::number(size_.height()) + "\" preserveAspectRatio=\"none\">\n";
    out += "<g transform=\"" + Matrix(base_) + "\">\n";
    out += body_;
    if (clipOpen_) out += "</g>\n";
    out += "</g>\n</svg>\n";
    return out;
}
