/*
 * Plays one enhanced metafile record by decoding its parameters and handing them on as calls to
 * the MetafilePlayer, which holds the drawing state. PlayEmfRecord tries seven handlers in turn;
 * each claims a type by returning true or leaves it to the next. Two readers travel together: r
 * moves through the fields after the eight-byte record head, while rec spans the whole record,
 * because offsets to bitmaps and strings count from its start. Fields have to be read in file
 * order, so some reads only step over a value. Counts that size a buffer are checked against the
 * record first.
 */
#include "EmfRecords.h"

#include <QPainterPath>
#include <algorithm>

#include "../Exception.h"
#include "DibImage.h"
#include "EmfRecordType.h"
#include "FloodFillMode.h"
#include "GdiObjectKind.h"
#include "MetafilePlayer.h"
#include "RasterOp.h"
#include "RecordFields.h"
#include "TextDecoding.h"
#include "TextOptions.h"

namespace {

// The reads are separate statements because C++ does not fix the order in which function arguments
// are evaluated; written as arguments, x and y could change places.
QPointF ReadPoint(ByteReader& r) {
    const int32_t x = r.I32();
    const int32_t y = r.I32();
    return QPointF(x, y);
}

// The corners are kept as stored, so a right edge smaller than the left gives a negative width. A
// caller that needs an ordered rectangle normalises it, as ReadRegion does.
QRectF ReadRect(ByteReader& r) {
    const int32_t left = r.I32(), top = r.I32(), right = r.I32(), bottom = r.I32();
    return QRectF(QPointF(left, top), QPointF(right, bottom));
}

// Reads count points of 4 or 8 bytes. Dividing the bytes left, rather than multiplying the count,
// keeps a huge count from overflowing: with 40 bytes left, at most 10 small or 5 large points
// pass. The check comes before the reserve, so memory stays in proportion to the record.
QPolygonF ReadPoints(ByteReader& r, uint32_t count, bool small) {
    const size_t each = small ? 4 : 8;
    if (count > r.Remaining() / each) throw EInvalidGraphic("points beyond the record");
    QPolygonF points;
    points.reserve(static_cast<qsizetype>(count));
    for (uint32_t i = 0; i < count; ++i) {
        if (small) {
            const int16_t x = r.I16();
            points.append(QPointF(x, r.I16()));
        } else {
            points.append(ReadPoint(r));
        }
    }
    return points;
}

// Six floats in the order QTransform's affine constructor takes them: the two-by-two part row by
// row, then the translation.
QTransform ReadXForm(ByteReader& r) {
    const double m11 = r.F32(), m12 = r.F32(), m21 = r.F32(), m22 = r.F32(), dx = r.F32(),
                 dy = r.F32();
    return QTransform(m11, m12, m21, m22, dx, dy);
}

// Region data: a header and rectangles.
QPainterPath ReadRegion(ByteReader r) {
    // Of the 32-byte header only the third field, the number of rectangles, is used. The last 16
    // bytes are the region's bounds.
    r.U32();
    r.U32();
    const uint32_t count = r.U32();
    r.U32();
    r.Skip(16);
    QPainterPath path;
    // Winding fill joins overlapping rectangles into one area; under the path's default odd-even
    // rule, a part covered twice would turn into a hole. Normalising each rectangle makes them all
    // run the same way round, so overlaps cannot cancel out.
    path.setFillRule(Qt::WindingFill);
    // A count larger than the data ends the loop at the last whole rectangle instead of throwing.
    for (uint32_t i = 0; i < count && r.Has(16); ++i) path.addRect(ReadRect(r).normalized());
    return path;
}

// Both offsets count from the start of the record, so this needs rec and not the moving reader. A
// header size of zero returns a null image before the offsets are looked at, and most callers take
// a null image as the sign to run an operation without a source, or to draw nothing.
QImage ReadBitmap(const ByteReader& rec, uint32_t offBmi, uint32_t cbBmi, uint32_t offBits,
                  uint32_t cbBits, uint32_t usage, bool keepAlpha = false) {
    if (cbBmi == 0) return QImage();
    return DecodeDib(rec.Sub(offBmi, cbBmi), rec.Sub(offBits, cbBits),
                     usage == gdiobj::DibPalColors, keepAlpha);
}

void PolyRecord(MetafilePlayer& player, uint32_t type, ByteReader& r) {
    r.Skip(16);  // bounds
    const uint32_t count = r.U32();
    // Only the ten types listed for this function in PlayShapeRecord arrive here, so one
    // comparison tells the 16-bit forms from the 32-bit ones. Polyline16, 87, less 83 is 4, which
    // is Polyline.
    const bool small = type >= emr::PolyBezier16;
    const QPolygonF points = ReadPoints(r, count, small);
    // The 16-bit forms are numbered in the same order as the 32-bit ones.
    switch (small ? type - (emr::PolyBezier16 - emr::PolyBezier) : type) {
        case emr::PolyBezier:
            player.PolyBezier(points);
            break;
        case emr::Polygon:
            player.Polygon(points);
            break;
        case emr::Polyline:
            player.Polyline(points);
            break;
        case emr::PolyBezierTo:
            player.PolyBezierTo(points);
            break;
        case emr::PolylineTo:
            player.PolylineTo(points);
            break;
        default:
            break;
    }
}

// The point counts of the shapes come first, then the points of all shapes in one run. The counts
// are therefore gathered completely before ReadPoints is called for the first shape.
void PolyPolyRecord(MetafilePlayer& player, uint32_t type, ByteReader& r) {
    r.Skip(16);
    const uint32_t polys = r.U32();
    const uint32_t total = r.U32();
    const bool small = type >= emr::PolyPolyline16;
    if (polys > r.Remaining() / 4) throw EInvalidGraphic("counts beyond the record");
    std::vector<uint32_t> counts(polys);
    // Wider than the counts, so that adding many 32-bit values cannot wrap round to a small sum
    // that passes the test below.
    uint64_t sum = 0;
    for (auto& c : counts) {
        c = r.U32();
        sum += c;
    }
    // Counts of 3 and 4 need a total of at least 7. A larger total is accepted and its extra
    // points are left unread.
    if (sum > total) throw EInvalidGraphic("bad point counts");
    QVector<QPolygonF> shapes;
    for (uint32_t c : counts) shapes.append(ReadPoints(r, c, small));
    if (type == emr::PolyPolyline || type == emr::PolyPolyline16)
        player.PolyPolyline(shapes);
    else
        player.PolyPolygon(shapes);
}

void PolyDrawRecord(MetafilePlayer& player, uint32_t type, ByteReader& r) {
    r.Skip(16);
    const uint32_t count = r.U32();
    const QPolygonF points = ReadPoints(r, count, type == emr::PolyDraw16);
    // One type byte per point follows the whole run of points, so the count is tested again here,
    // this time at one byte each, before the vector is sized by it.
    if (!r.Has(count)) throw EInvalidGraphic("types beyond the record");
    QVector<uint8_t> types(static_cast<qsizetype>(count));
    for (auto& t : types) t = r.U8();
    player.PolyDraw(points, types);
}

GdiFont ReadLogFontW(ByteReader& r) {
    GdiFont f = ReadLogFontHead(r, true);
    QString face;
    // The face name takes up to 32 UTF-16 units and ends at a zero, at the 32nd unit or at the end
    // of the record, whichever comes first, so a name without a terminator still reads.
    for (int i = 0; i < 32 && r.Has(2); ++i) {
        const uint16_t c = r.U16();
        if (c == 0) break;
        face.append(QChar(c));
    }
    f.face = face.trimmed();
    return f;
}

// One EmrText: a run of text placed at a point, its string and spacing found by offsets from
// the start of the record.
void EmrText(MetafilePlayer& player, bool wide, const ByteReader& rec, ByteReader& r) {
    const QPointF p = ReadPoint(r);
    const uint32_t chars = r.U32();
    const uint32_t offString = r.U32();
    const uint32_t options = r.U32();
    QRectF rect;
    const bool noRect = options & textopt::kNoRect;
    // The rectangle is in the record only when kNoRect is clear. Reading it in the other case
    // would shift the spacing offset, and in a POLYTEXTOUT record the runs after it too.
    if (!noRect) rect = ReadRect(r);
    const uint32_t offDx = r.U32();
    const size_t unit = wide ? 2 : 1;
    // Keeps the product with unit small and limits the reserve below to the size of the record.
    if (chars > rec.Size()) throw EInvalidGraphic("text beyond the record");
    ByteReader s = rec.Sub(offString, chars * unit);
    QVector<double> dx;
    // An offset of zero means the run has no spacing array. The vector then stays empty, as it
    // does when the array would not fit, and the text is still drawn.
    if (offDx != 0 && chars > 0) {
        // With kPdy each character has a pair, across and down, of which only the first value is
        // kept.
        const size_t step = (options & textopt::kPdy) ? 8 : 4;
        // The offset is tested first so that the unsigned subtraction cannot wrap. Ten characters
        // with pairs need 80 bytes, so in a 200-byte record an offset of 120 passes and 121 does
        // not.
        if (offDx <= rec.Size() && (rec.Size() - offDx) / step >= chars) {
            ByteReader d = rec.From(offDx);
            for (uint32_t i = 0; i < chars; ++i) {
                dx.append(d.I32());
                if (step == 8) d.I32();
            }
        }
    }
    // The rectangle counts only when the options ask for an opaque background or for clipping. The
    // pointer leads to a local variable and is good only for the length of the call.
    const QRectF* clipRect =
        (!noRect && (options & (textopt::kOpaque | textopt::kClipped))) ? &rect : nullptr;
    if (wide) {
        QString text;
        text.reserve(static_cast<qsizetype>(chars));
        for (uint32_t i = 0; i < chars; ++i) text.append(QChar(s.U16()));
        player.TextOutUnicode(p, text, dx, options, clipRect);
    } else {
        // Byte strings are handed on undecoded, through a call of their own, while wide ones
        // become a QString here.
        QByteArray bytes(reinterpret_cast<const char*>(s.Bytes(chars)),
                         static_cast<qsizetype>(chars));
        player.TextOutBytes(p, bytes, dx, options, clipRect);
    }
}

// EXTTEXTOUTA/W carry one run, POLYTEXTOUTA/W a count of them.
void TextRecord(MetafilePlayer& player, uint32_t type, const ByteReader& rec, ByteReader& r) {
    r.Skip(16);  // bounds
    r.U32();     // graphics mode
    // The horizontal and vertical scales are stepped over; nothing here applies them.
    r.F32();
    r.F32();
    const bool wide = type == emr::ExtTextOutW || type == emr::PolyTextOutW;
    if (type == emr::ExtTextOutA || type == emr::ExtTextOutW) {
        EmrText(player, wide, rec, r);
        return;
    }
    const uint32_t count = r.U32();
    // A run without a rectangle has a point of 8 bytes and four 4-byte fields: count, string
    // offset, options and spacing offset. Ten runs therefore need at least 240 bytes.
    constexpr size_t kSmallestRun = 24;
    if (count > r.Remaining() / kSmallestRun) throw EInvalidGraphic("runs beyond the record");
    // The runs' fixed fields stand one after another. EmrText takes r by reference and leaves it
    // just past its own run, where the next begins.
    for (uint32_t i = 0; i < count && player.Alive(); ++i) EmrText(player, wide, rec, r);
}

// The string follows the fixed fields directly here, without the offsets EmrText works with. There
// is no spacing array either, so the player gets an empty one.
void SmallTextRecord(MetafilePlayer& player, ByteReader& r) {
    const QPointF p = ReadPoint(r);
    const uint32_t chars = r.U32();
    const uint32_t options = r.U32();
    r.U32();
    r.F32();
    r.F32();
    // Read to bring r to the first character; the rectangle itself is not passed on.
    QRectF rect;
    if (!(options & textopt::kNoRect)) rect = ReadRect(r);
    if (chars > r.Remaining()) throw EInvalidGraphic("text beyond the record");
    // kSmallChars means one byte per character, otherwise each takes two.
    if (options & textopt::kSmallChars) {
        QByteArray bytes(reinterpret_cast<const char*>(r.Bytes(chars)),
                         static_cast<qsizetype>(chars));
        player.TextOutBytes(p, bytes, {}, options, nullptr);
    } else {
        QString text;
        for (uint32_t i = 0; i < chars; ++i) text.append(QChar(r.U16()));
        player.TextOutUnicode(p, text, {}, options, nullptr);
    }
}

// FILLRGN, FRAMERGN, INVERTRGN and PAINTRGN: a brush and a frame size where they need them,
// then region data in logical units.
void RegionRecord(MetafilePlayer& player, uint32_t type, ByteReader& r) {
    r.Skip(16);  // bounds
    const uint32_t size = r.U32();
    GdiBrush brush;
    // Only fill and frame records hold a brush index. The type test stands first so that, for the
    // other two, the short circuit leaves r where the region data begins. When BrushAt reports no
    // brush, the record draws nothing.
    if ((type == emr::FillRgn || type == emr::FrameRgn) && !player.BrushAt(r.U32(), brush)) return;
    QSizeF frame;
    if (type == emr::FrameRgn) {
        const int32_t w = r.I32(), h = r.I32();
        frame = QSizeF(w, h);
    }
    // The sub-reader starts where the fixed fields end and is as long as the declared size, so a
    // wrong rectangle count cannot run on past the region data.
    const QPainterPath region = ReadRegion(r.Sub(r.Pos(), size));
    if (type == emr::FillRgn)
        player.FillRegion(region, brush);
    else if (type == emr::FrameRgn)
        player.FrameRegion(region, brush, frame);
    else if (type == emr::InvertRgn)
        player.InvertRegion(region);
    else
        player.PaintRegion(region);
}

// BITBLT, STRETCHBLT, ALPHABLEND and TRANSPARENTBLT share one layout.
void BltRecord(MetafilePlayer& player, uint32_t type, const ByteReader& rec, ByteReader& r) {
    r.Skip(16);
    const int32_t xDest = r.I32(), yDest = r.I32(), cxDest = r.I32(), cyDest = r.I32();
    const uint32_t rop = r.U32();
    const int32_t xSrc = r.I32(), ySrc = r.I32();
    r.Skip(24);  // source transform
    r.U32();     // source background colour
    const uint32_t usage = r.U32();
    const uint32_t offBmi = r.U32(), cbBmi = r.U32(), offBits = r.U32(), cbBits = r.U32();
    // BITBLT has no source size, since it copies without scaling, so the destination's size serves
    // for both. The other types store theirs after the bitmap fields, which is why it is read only
    // now.
    int32_t cxSrc = cxDest, cySrc = cyDest;
    if (type != emr::BitBlt) {
        cxSrc = r.I32();
        cySrc = r.I32();
    }
    const QRectF dest(xDest, yDest, cxDest, cyDest);
    // Without a bitmap the operation can use only the brush and what is already drawn, which is a
    // pattern fill.
    if (type == emr::BitBlt && cbBmi == 0) {
        player.PatBlt(dest, rop);
        return;
    }
    // AlphaBlend carries its blend function where the others have a raster operation: the
    // constant alpha in its third byte, AC_SRC_ALPHA (the source's own alpha) in its fourth.
    constexpr uint32_t kSourceAlpha = 0x01;
    // For 0x01800000 the top byte is 1, so the bitmap's own alpha is kept when it is decoded, and
    // the byte below, 0x80, gives a constant alpha of 128.
    const bool alpha = type == emr::AlphaBlend && ((rop >> 24) & kSourceAlpha);
    QImage img = ReadBitmap(rec, offBmi, cbBmi, offBits, cbBits, usage, alpha);
    if (img.isNull()) {
        // A stretch without a bitmap still has a raster operation to run on the destination.
        // Blending and transparent copying have nothing to work on without a source and are
        // dropped.
        if (type == emr::StretchBlt) player.PatBlt(dest, rop);
        return;
    }
    const QRectF source(xSrc, ySrc, cxSrc, cySrc);
    if (type == emr::AlphaBlend) {
        player.AlphaBlend(img, source, dest, static_cast<int>((rop >> 16) & 0xff));
    } else if (type == emr::TransparentBlt) {
        // The colour that shows through.
        const QRgb key = qRgb(rop & 0xff, (rop >> 8) & 0xff, (rop >> 16) & 0xff);
        // The loop below reads each line as 32-bit QRgb values, so the conversion has to come
        // first. The format also has the alpha channel that the cleared pixels need.
        img = img.convertToFormat(QImage::Format_ARGB32);
        // The comparison leaves alpha out, and a match becomes fully transparent. The key has red
        // in its lowest byte, so 0x000000ff clears pure red pixels.
        for (int y = 0; y < img.height(); ++y) {
            QRgb* line = reinterpret_cast<QRgb*>(img.scanLine(y));
            for (int x = 0; x < img.width(); ++x)
                if ((line[x] & 0xffffff) == (key & 0xffffff)) line[x] = 0;
        }
        // The field read as rop held the colour key, so the plain copy code is passed in its
        // place.
        player.Blt(img, source, dest, rop::kSrcCopyCode);
    } else {
        player.Blt(img, source, dest, rop);
    }
}

void GradientRecord(MetafilePlayer& player, ByteReader& r) {
    r.Skip(16);
    const uint32_t nVer = r.U32(), nTri = r.U32(), mode = r.U32();
    // Each vertex takes 16 bytes: a point of 8 and four 16-bit channels, the last of which is read
    // and dropped.
    if (nVer > r.Remaining() / 16) throw EInvalidGraphic("vertices beyond the record");
    std::vector<std::pair<QPointF, QColor>> v(nVer);
    for (auto& vertex : v) {
        vertex.first = ReadPoint(r);
        const uint16_t red = r.U16(), green = r.U16(), blue = r.U16();
        r.U16();
        // Channels are 16 bits wide with the value in the high byte: 0xff00 gives 255 and 0x8000
        // gives 128.
        vertex.second = QColor(red >> 8, green >> 8, blue >> 8);
    }
    // Three indices for a triangle, two for a rectangle. Modes other than the triangle one are
    // read as rectangles.
    const size_t each = mode == emr::GradientFillTriangle ? 12 : 8;
    if (nTri > r.Remaining() / each) throw EInvalidGraphic("gradients beyond the record");
    for (uint32_t i = 0; i < nTri && player.Alive(); ++i) {
        if (mode == emr::GradientFillTriangle) {
            const uint32_t a = r.U32(), b = r.U32(), c = r.U32();
            // Only this triangle is passed over. Its three indices have already been read, so the
            // next one still starts at the right place.
            if (a >= nVer || b >= nVer || c >= nVer) continue;
            const QColor colors[3] = {v[a].second, v[b].second, v[c].second};
            player.GradientTriangle(QPolygonF{v[a].first, v[b].first, v[c].first}, colors);
        } else {
            const uint32_t a = r.U32(), b = r.U32();
            if (a >= nVer || b >= nVer) continue;
            // The first vertex gives one corner and the starting colour, the second gives the
            // opposite corner and the end colour.
            player.GradientRect(QRectF(v[a].first, v[b].first), v[a].second, v[b].second,
                                mode == emr::GradientFillRectV);
        }
    }
}

void ExtCreatePen(MetafilePlayer& player, const ByteReader& rec, ByteReader& r) {
    const uint32_t index = r.U32();
    // These four fields are read only to reach the pen's own values; a bitmap for the pen's brush
    // is not decoded.
    const uint32_t offBmi = r.U32(), cbBmi = r.U32(), offBits = r.U32(), cbBits = r.U32();
    (void)offBmi;
    (void)cbBmi;
    (void)offBits;
    (void)cbBits;
    (void)rec;
    GdiObject o;
    o.kind = GdiObject::Kind::Pen;
    o.pen.extended = true;
    o.pen.style = r.U32();
    o.pen.width = r.U32();
    const uint32_t brushStyle = r.U32();
    o.pen.color = ReadColorRef(r);
    r.U32();  // hatch
    const uint32_t entries = r.U32();
    // Dash lengths matter only for the user style. At most 64 are taken, and the loop also ends
    // with the record, so the stored number of entries cannot make the list grow without limit.
    if ((o.pen.style & gdiobj::kPenStyleMask) == gdiobj::UserStyle) {
        for (uint32_t i = 0; i < entries && i < 64 && r.Has(4); ++i)
            o.pen.userDashes.append(r.U32());
    }
    // A pen with a null brush draws nothing, whatever its line style. Only the style bits are
    // replaced; the others stay, among them Geometric, which the next test reads.
    if (brushStyle == GdiBrush::Null)
        o.pen.style = (o.pen.style & ~gdiobj::kPenStyleMask) | gdiobj::PenNull;
    if (!(o.pen.style & gdiobj::Geometric)) o.pen.width = 0;  // cosmetic pens are one pixel wide
    player.PutObject(index, std::move(o));
}

// ---- the records by what they do; each returns false for a record not its own ----

// Lines, curves, shapes, regions and pixels drawn.
bool PlayShapeRecord(MetafilePlayer& player, uint32_t type, const ByteReader& rec, ByteReader& r) {
    (void)rec;
    switch (type) {
        case emr::PolyBezier:
        case emr::Polygon:
        case emr::Polyline:
        case emr::PolyBezierTo:
        case emr::PolylineTo:
        case emr::PolyBezier16:
        case emr::Polygon16:
        case emr::Polyline16:
        case emr::PolyBezierTo16:
        case emr::PolylineTo16:
            PolyRecord(player, type, r);
            break;
        case emr::PolyPolyline:
        case emr::PolyPolygon:
        case emr::PolyPolyline16:
        case emr::PolyPolygon16:
            PolyPolyRecord(player, type, r);
            break;
        case emr::PolyDraw:
        case emr::PolyDraw16:
            PolyDrawRecord(player, type, r);
            break;
        case emr::MoveToEx:
            player.MoveTo(ReadPoint(r));
            break;
        case emr::AngleArc: {
            const QPointF c = ReadPoint(r);
            const uint32_t radius = r.U32();
            const double start = r.F32(), sweep = r.F32();
            player.AngleArc(c, radius, start, sweep);
            break;
        }
        case emr::Ellipse:
            player.Ellipse(ReadRect(r));
            break;
        case emr::Rectangle:
            player.Rectangle(ReadRect(r));
            break;
        case emr::RoundRect: {
            const QRectF box = ReadRect(r);
            const int32_t cx = r.I32(), cy = r.I32();
            player.RoundRect(box, QSizeF(cx, cy));
            break;
        }
        case emr::Arc:
        case emr::Chord:
        case emr::Pie:
        case emr::ArcTo: {
            const QRectF box = ReadRect(r);
            const QPointF start = ReadPoint(r);
            const QPointF end = ReadPoint(r);
            // The four types share one layout of box, start point and end point, so only the kind
            // tells the player how to finish the curve.
            const auto kind = type == emr::Arc     ? MetafilePlayer::ArcKind::Arc
                              : type == emr::Chord ? MetafilePlayer::ArcKind::Chord
                              : type == emr::Pie   ? MetafilePlayer::ArcKind::Pie
                                                   : MetafilePlayer::ArcKind::ArcTo;
            player.Arc(box, start, end, kind);
            break;
        }
        case emr::LineTo:
            player.LineTo(ReadPoint(r));
            break;
        case emr::FillRgn:
        case emr::FrameRgn:
        case emr::InvertRgn:
        case emr::PaintRgn:
            RegionRecord(player, type, r);
            break;
        case emr::ExtFloodFill: {
            const QPointF p = ReadPoint(r);
            const QColor color = ReadColorRef(r);
            // True means the colour names the area to fill; otherwise it names the border at which
            // the fill stops. The colour is read in an earlier statement, so the mode is the field
            // that comes next.
            player.FloodFill(p, color, r.U32() == floodfill::Surface);
            break;
        }
        case emr::SetPixelV: {
            const QPointF p = ReadPoint(r);
            player.SetPixel(p, ReadColorRef(r));
            break;
        }
        default:
            return false;
    }
    return true;
}

// The path: begun, ended, closed, and drawn or changed.
bool PlayPathRecord(MetafilePlayer& player, uint32_t type, const ByteReader& rec, ByteReader& r) {
    (void)rec;
    (void)r;  // no path record has parameters
    // Selecting the path as a clip is left to PlayClipRecord, because that record does carry a
    // parameter, its combining mode.
    switch (type) {
        case emr::BeginPath:
            player.BeginPath();
            break;
        case emr::EndPath:
            player.EndPath();
            break;
        case emr::CloseFigure:
            player.CloseFigure();
            break;
        case emr::FillPath:
            player.FillPath();
            break;
        case emr::StrokeAndFillPath:
            player.StrokeAndFillPath();
            break;
        case emr::StrokePath:
            player.StrokePath();
            break;
        case emr::FlattenPath:
            player.FlattenPath();
            break;
        case emr::WidenPath:
            player.WidenPath();
            break;
        case emr::AbortPath:
            player.AbortPath();
            break;
        default:
            return false;
    }
    return true;
}

// Text drawn.
bool PlayTextRecord(MetafilePlayer& player, uint32_t type, const ByteReader& rec, ByteReader& r) {
    switch (type) {
        case emr::ExtTextOutA:
        case emr::ExtTextOutW:
        case emr::PolyTextOutA:
        case emr::PolyTextOutW:
            TextRecord(player, type, rec, r);
            break;
        case emr::SmallTextOut:
            SmallTextRecord(player, r);
            break;
        default:
            return false;
    }
    return true;
}

// Bitmaps and gradients drawn.
bool PlayBitmapRecord(MetafilePlayer& player, uint32_t type, const ByteReader& rec, ByteReader& r) {
    switch (type) {
        case emr::BitBlt:
        case emr::StretchBlt:
        case emr::AlphaBlend:
        case emr::TransparentBlt:
            BltRecord(player, type, rec, r);
            break;
        case emr::MaskBlt: {  // the source is drawn, its mask left aside
            r.Skip(16);
            const int32_t xDest = r.I32(), yDest = r.I32(), cxDest = r.I32(), cyDest = r.I32();
            const uint32_t rop = r.U32();
            const int32_t xSrc = r.I32(), ySrc = r.I32();
            // 24 bytes of source transform and 4 of background colour, which BltRecord skips in
            // two steps.
            r.Skip(28);
            const uint32_t usage = r.U32();
            const uint32_t offBmi = r.U32(), cbBmi = r.U32(), offBits = r.U32(), cbBits = r.U32();
            const QRectF dest(xDest, yDest, cxDest, cyDest);
            const QImage img = ReadBitmap(rec, offBmi, cbBmi, offBits, cbBits, usage);
            // The record has no source size, so the destination's is used for both. The top byte
            // of the operation belongs to the pixels the mask leaves out, and as the mask is not
            // applied it is cut off: 0xaacc0020 becomes 0x00cc0020, a plain copy.
            if (img.isNull())
                player.PatBlt(dest, rop);
            else
                player.Blt(img, QRectF(xSrc, ySrc, cxDest, cyDest), dest, rop & 0x00ffffff);
            break;
        }
        case emr::PlgBlt: {
            r.Skip(16);
            // Three corners of a parallelogram, in the order upper left, upper right, lower left;
            // they fix the fourth. The source rectangle has a size of its own after them.
            const QPointF a = ReadPoint(r), b = ReadPoint(r), c = ReadPoint(r);
            const int32_t xSrc = r.I32(), ySrc = r.I32(), cxSrc = r.I32(), cySrc = r.I32();
            r.Skip(28);
            const uint32_t usage = r.U32();
            const uint32_t offBmi = r.U32(), cbBmi = r.U32(), offBits = r.U32(), cbBits = r.U32();
            const QImage img = ReadBitmap(rec, offBmi, cbBmi, offBits, cbBits, usage);
            player.BltTo(img, QRectF(xSrc, ySrc, cxSrc, cySrc), QPolygonF{a, b, c},
                         rop::kSrcCopyCode);
            break;
        }
        case emr::SetDIBitsToDevice: {
            r.Skip(16);
            const int32_t xDest = r.I32(), yDest = r.I32(), xSrc = r.I32(), ySrc = r.I32();
            const int32_t cx = r.I32(), cy = r.I32();
            const uint32_t offBmi = r.U32(), cbBmi = r.U32(), offBits = r.U32(), cbBits = r.U32();
            // The usage comes after the bitmap fields here, not before them as in the block
            // transfer records.
            const uint32_t usage = r.U32();
            const QImage img = ReadBitmap(rec, offBmi, cbBmi, offBits, cbBits, usage);
            if (img.isNull()) break;
            // The source position is measured from the bitmap's lower edge in this record, so the
            // rectangle goes through FromBottom, which is given the image too. A null image has to
            // be ruled out before this. The copy is not scaled, so cx and cy serve both sides.
            player.Blt(img, FromBottom(img, xSrc, ySrc, cx, cy), QRectF(xDest, yDest, cx, cy),
                       rop::kSrcCopyCode);
            break;
        }
        case emr::StretchDIBits: {
            r.Skip(16);
            const int32_t xDest = r.I32(), yDest = r.I32(), xSrc = r.I32(), ySrc = r.I32();
            const int32_t cxSrc = r.I32(), cySrc = r.I32();
            const uint32_t offBmi = r.U32(), cbBmi = r.U32(), offBits = r.U32(), cbBits = r.U32();
            const uint32_t usage = r.U32(), rop = r.U32();
            // The destination size is stored last, after the operation, apart from the position
            // read at the start.
            const int32_t cxDest = r.I32(), cyDest = r.I32();
            const QRectF dest(xDest, yDest, cxDest, cyDest);
            const QImage img = ReadBitmap(rec, offBmi, cbBmi, offBits, cbBits, usage);
            // No bitmap means a pattern fill of the destination, as for a STRETCHBLT without one.
            if (img.isNull()) {
                player.PatBlt(dest, rop);
                break;
            }
            player.Blt(img, FromBottom(img, xSrc, ySrc, cxSrc, cySrc), dest, rop);
            break;
        }
        case emr::GradientFill:
            GradientRecord(player, r);
            break;
        default:
            return false;
    }
    return true;
}

// Pens, brushes, fonts and palettes created, selected and deleted.
bool PlayObjectRecord(MetafilePlayer& player, uint32_t type, const ByteReader& rec, ByteReader& r) {
    switch (type) {
        case emr::SelectObject:
            player.SelectObject(r.U32());
            break;
        case emr::CreatePen: {
            // Creation records begin with the slot number under which the object is stored;
            // SelectObject and DeleteObject records name objects by the same numbers.
            const uint32_t index = r.U32();
            GdiObject o;
            o.kind = GdiObject::Kind::Pen;
            o.pen = ReadLogPen(r, true);
            player.PutObject(index, std::move(o));
            break;
        }
        case emr::CreateBrushIndirect: {
            const uint32_t index = r.U32();
            GdiObject o;
            o.kind = GdiObject::Kind::Brush;
            o.brush = ReadLogBrush(r, true);
            player.PutObject(index, std::move(o));
            break;
        }
        case emr::DeleteObject:
            player.DeleteObject(r.U32());
            break;
        case emr::ExtCreateFontIndirectW: {
            const uint32_t index = r.U32();
            GdiObject o;
            o.kind = GdiObject::Kind::Font;
            o.font = ReadLogFontW(r);
            player.PutObject(index, std::move(o));
            break;
        }
        case emr::CreateMonoBrush:
        case emr::CreateDIBPatternBrushPt: {
            const uint32_t index = r.U32();
            const uint32_t usage = r.U32();
            const uint32_t offBmi = r.U32(), cbBmi = r.U32(), offBits = r.U32(), cbBits = r.U32();
            GdiObject o;
            o.kind = GdiObject::Kind::Brush;
            o.brush.style = GdiBrush::DibPatternPt;
            // Caught here and not left to the reader's loop, which would pass over the whole
            // record. The slot then gets a brush even when its bitmap cannot be decoded, and a
            // later selection of that number still finds one.
            try {
                o.brush.pattern = ReadBitmap(rec, offBmi, cbBmi, offBits, cbBits, usage);
            } catch (const EInvalidGraphic&) {
            }
            // A colour table of two entries counts as monochrome even when the record is not a
            // CREATEMONOBRUSH.
            o.brush.monochrome = type == emr::CreateMonoBrush || o.brush.pattern.colorCount() == 2;
            // Covers both a failed decode and a record without a bitmap: the brush becomes solid
            // mid-grey.
            if (o.brush.pattern.isNull()) {
                o.brush.style = GdiBrush::Solid;
                o.brush.color = QColor(0x80, 0x80, 0x80);
            }
            player.PutObject(index, std::move(o));
            break;
        }
        case emr::ExtCreatePen:
            ExtCreatePen(player, rec, r);
            break;
        case emr::CreatePalette: {  // an object slot, nothing drawn
            const uint32_t index = r.U32();
            GdiObject o;
            o.kind = GdiObject::Kind::Palette;
            player.PutObject(index, std::move(o));
            break;
        }
        default:
            return false;
    }
    return true;
}

// The clip: rectangles, regions and the path combined with it, or moved.
bool PlayClipRecord(MetafilePlayer& player, uint32_t type, const ByteReader& rec, ByteReader& r) {
    (void)rec;
    switch (type) {
        case emr::OffsetClipRgn:
            player.OffsetClip(ReadPoint(r));
            break;
        case emr::ExcludeClipRect:
            player.ExcludeClipRect(ReadRect(r));
            break;
        case emr::IntersectClipRect:
            player.IntersectClipRect(ReadRect(r));
            break;
        case emr::SelectClipPath:
            player.SelectClipPath(static_cast<int>(r.U32()));
            break;
        case emr::ExtSelectClipRgn: {
            const uint32_t size = r.U32();
            const int mode = static_cast<int>(r.U32());
            // Size zero means the record has no region at all. The null pointer keeps that apart
            // from a region with no rectangles, which would arrive as an empty path.
            if (size == 0) {
                player.SelectClip(nullptr, mode);
                break;
            }
            const QPainterPath region = ReadRegion(r.Sub(r.Pos(), size));
            // The path is a local variable, so the pointer is good only during the call.
            player.SelectClip(&region, mode);
            break;
        }
        default:
            return false;
    }
    return true;
}

// Mapping, modes, colours, saved states and the world transform.
bool PlayStateRecord(MetafilePlayer& player, uint32_t type, const ByteReader& rec, ByteReader& r) {
    (void)rec;
    // Plain modes and colours are written straight into the state, while mapping, transforms and
    // saved states go through the player's methods. No case uses this reference after calling such
    // a method, so a save or restore cannot upset it.
    PlayerState& s = player.State();
    switch (type) {
        case emr::SetWindowExtEx: {
            // Extents are signed, since a negative one turns its axis round.
            const int32_t cx = r.I32(), cy = r.I32();
            player.SetWindowExt(QSizeF(cx, cy));
            break;
        }
        case emr::SetWindowOrgEx:
            player.SetWindowOrg(ReadPoint(r));
            break;
        case emr::SetViewportExtEx: {
            const int32_t cx = r.I32(), cy = r.I32();
            player.SetViewportExt(QSizeF(cx, cy));
            break;
        }
        case emr::SetViewportOrgEx:
            player.SetViewportOrg(ReadPoint(r));
            break;
        case emr::SetMapMode:
            player.SetMapMode(static_cast<int>(r.U32()));
            break;
        case emr::SetBkMode:
            s.bkMode = static_cast<int>(r.U32());
            break;
        case emr::SetPolyFillMode:
            s.polyFillMode = static_cast<int>(r.U32());
            break;
        case emr::SetRop2:
            s.rop2 = static_cast<int>(r.U32());
            break;
        case emr::SetStretchBltMode:
            s.stretchMode = static_cast<int>(r.U32());
            break;
        case emr::SetTextAlign:
            s.textAlign = r.U32();
            break;
        case emr::SetTextColor:
            s.textColor = ReadColorRef(r);
            break;
        case emr::SetBkColor:
            s.bkColor = ReadColorRef(r);
            break;
        case emr::ScaleViewportExtEx:
        case emr::ScaleWindowExtEx: {
            // Both records hold a fraction for each axis, numerator first: 1, 2, 1, 2 asks for
            // half the extent both ways.
            const int32_t xNum = r.I32(), xDen = r.I32(), yNum = r.I32(), yDen = r.I32();
            if (type == emr::ScaleViewportExtEx)
                player.ScaleViewportExt(xNum, xDen, yNum, yDen);
            else
                player.ScaleWindowExt(xNum, xDen, yNum, yDen);
            break;
        }
        case emr::SaveDC:
            player.SaveDC();
            break;
        case emr::RestoreDC:
            // Signed, because a negative number counts back from the current state: -1 is the one
            // saved last.
            player.RestoreDC(r.I32());
            break;
        case emr::SetWorldTransform:
            player.SetWorldTransform(ReadXForm(r));
            break;
        case emr::ModifyWorldTransform: {
            const QTransform t = ReadXForm(r);
            // The matrix was read in its own statement above, so the mode is sure to be the field
            // after it; two reads within one argument list would have no fixed order.
            player.ModifyWorldTransform(t, static_cast<int>(r.U32()));
            break;
        }
        case emr::SetArcDirection:
            s.arcClockwise = r.U32() == emr::ArcClockwise;
            break;
        case emr::SetMiterLimit: {
            const uint32_t v = r.U32();
            // Values outside 1 to 1000 are ignored and the earlier limit stays: 0 and 1001 both
            // change nothing.
            if (v >= 1 && v <= 1000) s.miterLimit = v;
            break;
        }
        default:
            return false;
    }
    return true;
}

}  // namespace

// Expects rec to hold exactly one record, its eight-byte head included. The handlers share r by
// reference, so one that returns false must not have read from it, or the next would start at the
// wrong field; each keeps to this by returning false only from its default case. The chain stops
// at the first true, and a type that no handler claims has no effect.
void PlayEmfRecord(MetafilePlayer& player, uint32_t type, ByteReader rec) {
    ByteReader r = rec.From(8);
    // Comments (EMF+ included), palettes, colour management and escapes draw nothing here.
    (void)(PlayShapeRecord(player, type, rec, r) || PlayPathRecord(player, type, rec, r) ||
           PlayTextRecord(player, type, rec, r) || PlayBitmapRecord(player, type, rec, r) ||
           PlayObjectRecord(player, type, rec, r) || PlayClipRecord(player, type, rec, r) ||
           PlayStateRecord(player, type, rec, r));
}
