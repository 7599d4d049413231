#include "EmfRecords.h"

#include <QPainterPath>
#include <algorithm>

#include "../Exception.h"
#include "DibImage.h"
#include "MetafilePlayer.h"
#include "RecordFields.h"
#include "TextDecoding.h"

namespace {

QPointF ReadPoint(ByteReader& r) {
    const int32_t x = r.I32();
    const int32_t y = r.I32();
    return QPointF(x, y);
}

QRectF ReadRect(ByteReader& r) {
    const int32_t left = r.I32(), top = r.I32(), right = r.I32(), bottom = r.I32();
    return QRectF(QPointF(left, top), QPointF(right, bottom));
}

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

QTransform ReadXForm(ByteReader& r) {
    const double m11 = r.F32(), m12 = r.F32(), m21 = r.F32(), m22 = r.F32(), dx = r.F32(),
                 dy = r.F32();
    return QTransform(m11, m12, m21, m22, dx, dy);
}

// Region data: a header and rectangles.
QPainterPath ReadRegion(ByteReader r) {
    r.U32();
    r.U32();
    const uint32_t count = r.U32();
    r.U32();
    r.Skip(16);
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    for (uint32_t i = 0; i < count && r.Has(16); ++i) path.addRect(ReadRect(r).normalized());
    return path;
}

QImage ReadBitmap(const ByteReader& rec, uint32_t offBmi, uint32_t cbBmi, uint32_t offBits,
                  uint32_t cbBits, uint32_t usage, bool keepAlpha = false) {
    if (cbBmi == 0) return QImage();
    return DecodeDib(rec.Sub(offBmi, cbBmi), rec.Sub(offBits, cbBits), usage == 1, keepAlpha);
}

void PolyRecord(MetafilePlayer& player, uint32_t type, ByteReader& r) {
    r.Skip(16);  // bounds
    const uint32_t count = r.U32();
    const bool small = type >= 85;
    const QPolygonF points = ReadPoints(r, count, small);
    switch (small ? type - 83 : type) {
        case 2:
            player.PolyBezier(points);
            break;
        case 3:
            player.Polygon(points);
            break;
        case 4:
            player.Polyline(points);
            break;
        case 5:
            player.PolyBezierTo(points);
            break;
        case 6:
            player.PolylineTo(points);
            break;
        default:
            break;
    }
}

void PolyPolyRecord(MetafilePlayer& player, uint32_t type, ByteReader& r) {
    r.Skip(16);
    const uint32_t polys = r.U32();
    const uint32_t total = r.U32();
    const bool small = type >= 90;
    if (polys > r.Remaining() / 4) throw EInvalidGraphic("counts beyond the record");
    std::vector<uint32_t> counts(polys);
    uint64_t sum = 0;
    for (auto& c : counts) {
        c = r.U32();
        sum += c;
    }
    if (sum > total) throw EInvalidGraphic("bad point counts");
    QVector<QPolygonF> shapes;
    for (uint32_t c : counts) shapes.append(ReadPoints(r, c, small));
    if (type == 7 || type == 90)
        player.PolyPolyline(shapes);
    else
        player.PolyPolygon(shapes);
}

void PolyDrawRecord(MetafilePlayer& player, uint32_t type, ByteReader& r) {
    r.Skip(16);
    const uint32_t count = r.U32();
    const QPolygonF points = ReadPoints(r, count, type == 92);
    if (!r.Has(count)) throw EInvalidGraphic("types beyond the record");
    QVector<uint8_t> types(static_cast<qsizetype>(count));
    for (auto& t : types) t = r.U8();
    player.PolyDraw(points, types);
}

GdiFont ReadLogFontW(ByteReader& r) {
    GdiFont f = ReadLogFontHead(r, true);
    QString face;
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
    const bool noRect = options & 0x100;
    if (!noRect) rect = ReadRect(r);
    const uint32_t offDx = r.U32();
    const size_t unit = wide ? 2 : 1;
    if (chars > rec.Size()) throw EInvalidGraphic("text beyond the record");
    ByteReader s = rec.Sub(offString, chars * unit);
    QVector<double> dx;
    if (offDx != 0 && chars > 0) {
        const size_t step = (options & 0x2000) ? 8 : 4;  // ETO_PDY: x and y advances
        if (offDx <= rec.Size() && (rec.Size() - offDx) / step >= chars) {
            ByteReader d = rec.From(offDx);
            for (uint32_t i = 0; i < chars; ++i) {
                dx.append(d.I32());
                if (step == 8) d.I32();
            }
        }
    }
    const QRectF* clipRect = (!noRect && (options & 0x6)) ? &rect : nullptr;
    if (wide) {
        QString text;
        text.reserve(static_cast<qsizetype>(chars));
        for (uint32_t i = 0; i < chars; ++i) text.append(QChar(s.U16()));
        player.TextOutUnicode(p, text, dx, options, clipRect);
    } else {
        QByteArray bytes(reinterpret_cast<const char*>(s.Bytes(chars)),
                         static_cast<qsizetype>(chars));
        player.TextOutBytes(p, bytes, dx, options, clipRect);
    }
}

// EXTTEXTOUTA/W carry one run, POLYTEXTOUTA/W a count of them.
void TextRecord(MetafilePlayer& player, uint32_t type, const ByteReader& rec, ByteReader& r) {
    r.Skip(16);  // bounds
    r.U32();     // graphics mode
    r.F32();
    r.F32();
    const bool wide = type == 84 || type == 97;
    if (type == 83 || type == 84) {
        EmrText(player, wide, rec, r);
        return;
    }
    const uint32_t count = r.U32();
    constexpr size_t kSmallestRun = 24;
    if (count > r.Remaining() / kSmallestRun) throw EInvalidGraphic("runs beyond the record");
    for (uint32_t i = 0; i < count && player.Alive(); ++i) EmrText(player, wide, rec, r);
}

void SmallTextRecord(MetafilePlayer& player, ByteReader& r) {
    const QPointF p = ReadPoint(r);
    const uint32_t chars = r.U32();
    const uint32_t options = r.U32();
    r.U32();
    r.F32();
    r.F32();
    QRectF rect;
    if (!(options & 0x100)) rect = ReadRect(r);
    if (chars > r.Remaining()) throw EInvalidGraphic("text beyond the record");
    if (options & 0x200) {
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
    if ((type == 71 || type == 72) && !player.BrushAt(r.U32(), brush)) return;
    QSizeF frame;
    if (type == 72) {
        const int32_t w = r.I32(), h = r.I32();
        frame = QSizeF(w, h);
    }
    const QPainterPath region = ReadRegion(r.Sub(r.Pos(), size));
    if (type == 71)
        player.FillRegion(region, brush);
    else if (type == 72)
        player.FrameRegion(region, brush, frame);
    else if (type == 73)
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
    int32_t cxSrc = cxDest, cySrc = cyDest;
    if (type != 76) {
        cxSrc = r.I32();
        cySrc = r.I32();
    }
    const QRectF dest(xDest, yDest, cxDest, cyDest);
    if (type == 76 && cbBmi == 0) {
        player.PatBlt(dest, rop);
        return;
    }
    const bool alpha = type == 114 && ((rop >> 24) & 1);
    QImage img = ReadBitmap(rec, offBmi, cbBmi, offBits, cbBits, usage, alpha);
    if (img.isNull()) {
        if (type == 77) player.PatBlt(dest, rop);
        return;
    }
    const QRectF source(xSrc, ySrc, cxSrc, cySrc);
    if (type == 114) {
        player.AlphaBlend(img, source, dest, static_cast<int>((rop >> 16) & 0xff));
    } else if (type == 116) {
        // The colour that shows through.
        const QRgb key = qRgb(rop & 0xff, (rop >> 8) & 0xff, (rop >> 16) & 0xff);
        img = img.convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < img.height(); ++y) {
            QRgb* line = reinterpret_cast<QRgb*>(img.scanLine(y));
            for (int x = 0; x < img.width(); ++x)
                if ((line[x] & 0xffffff) == (key & 0xffffff)) line[x] = 0;
        }
        player.Blt(img, source, dest, 0x00cc0020);
    } else {
        player.Blt(img, source, dest, rop);
    }
}

void GradientRecord(MetafilePlayer& player, ByteReader& r) {
    r.Skip(16);
    const uint32_t nVer = r.U32(), nTri = r.U32(), mode = r.U32();
    if (nVer > r.Remaining() / 16) throw EInvalidGraphic("vertices beyond the record");
    std::vector<std::pair<QPointF, QColor>> v(nVer);
    for (auto& vertex : v) {
        vertex.first = ReadPoint(r);
        const uint16_t red = r.U16(), green = r.U16(), blue = r.U16();
        r.U16();
        vertex.second = QColor(red >> 8, green >> 8, blue >> 8);
    }
    const size_t each = mode == 2 ? 12 : 8;
    if (nTri > r.Remaining() / each) throw EInvalidGraphic("gradients beyond the record");
    for (uint32_t i = 0; i < nTri && player.Alive(); ++i) {
        if (mode == 2) {
            const uint32_t a = r.U32(), b = r.U32(), c = r.U32();
            if (a >= nVer || b >= nVer || c >= nVer) continue;
            const QColor colors[3] = {v[a].second, v[b].second, v[c].second};
            player.GradientTriangle(QPolygonF{v[a].first, v[b].first, v[c].first}, colors);
        } else {
            const uint32_t a = r.U32(), b = r.U32();
            if (a >= nVer || b >= nVer) continue;
            player.GradientRect(QRectF(v[a].first, v[b].first), v[a].second, v[b].second,
                                mode == 1);
        }
    }
}

void ExtCreatePen(MetafilePlayer& player, const ByteReader& rec, ByteReader& r) {
    const uint32_t index = r.U32();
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
    if ((o.pen.style & 0xf) == 7) {
        for (uint32_t i = 0; i < entries && i < 64 && r.Has(4); ++i)
            o.pen.userDashes.append(r.U32());
    }
    if (brushStyle == 1) o.pen.style = (o.pen.style & ~0xfu) | 5;
    if (!(o.pen.style & 0x10000)) o.pen.width = 0;  // cosmetic pens are one pixel wide
    player.PutObject(index, std::move(o));
}

}  // namespace

void PlayEmfRecord(MetafilePlayer& player, uint32_t type, ByteReader rec) {
    ByteReader r = rec.From(8);
    PlayerState& s = player.State();
    switch (type) {
        case 2:
        case 3:
        case 4:
        case 5:
        case 6:
        case 85:
        case 86:
        case 87:
        case 88:
        case 89:
            PolyRecord(player, type, r);
            break;
        case 7:
        case 8:
        case 90:
        case 91:
            PolyPolyRecord(player, type, r);
            break;
        case 56:
        case 92:
            PolyDrawRecord(player, type, r);
            break;
        case 9: {
            const int32_t cx = r.I32(), cy = r.I32();
            player.SetWindowExt(QSizeF(cx, cy));
            break;
        }
        case 10:
            player.SetWindowOrg(ReadPoint(r));
            break;
        case 11: {
            const int32_t cx = r.I32(), cy = r.I32();
            player.SetViewportExt(QSizeF(cx, cy));
            break;
        }
        case 12:
            player.SetViewportOrg(ReadPoint(r));
            break;
        case 17:
            player.SetMapMode(static_cast<int>(r.U32()));
            break;
        case 18:
            s.bkMode = static_cast<int>(r.U32());
            break;
        case 19:
            s.polyFillMode = static_cast<int>(r.U32());
            break;
        case 20:
            s.rop2 = static_cast<int>(r.U32());
            break;
        case 21:
            s.stretchMode = static_cast<int>(r.U32());
            break;
        case 22:
            s.textAlign = r.U32();
            break;
        case 24:
            s.textColor = ReadColorRef(r);
            break;
        case 25:
            s.bkColor = ReadColorRef(r);
            break;
        case 26:
            player.OffsetClip(ReadPoint(r));
            break;
        case 27:
            player.MoveTo(ReadPoint(r));
            break;
        case 29:
            player.ExcludeClipRect(ReadRect(r));
            break;
        case 30:
            player.IntersectClipRect(ReadRect(r));
            break;
        case 31:
        case 32: {
            const int32_t xNum = r.I32(), xDen = r.I32(), yNum = r.I32(), yDen = r.I32();
            if (type == 31)
                player.ScaleViewportExt(xNum, xDen, yNum, yDen);
            else
                player.ScaleWindowExt(xNum, xDen, yNum, yDen);
            break;
        }
        case 33:
            player.SaveDC();
            break;
        case 34:
            player.RestoreDC(r.I32());
            break;
        case 35:
            player.SetWorldTransform(ReadXForm(r));
            break;
        case 36: {
            const QTransform t = ReadXForm(r);
            player.ModifyWorldTransform(t, static_cast<int>(r.U32()));
            break;
        }
        case 37:
            player.SelectObject(r.U32());
            break;
        case 38: {
            const uint32_t index = r.U32();
            GdiObject o;
            o.kind = GdiObject::Kind::Pen;
            o.pen = ReadLogPen(r, true);
            player.PutObject(index, std::move(o));
            break;
        }
        case 39: {
            const uint32_t index = r.U32();
            GdiObject o;
            o.kind = GdiObject::Kind::Brush;
            o.brush = ReadLogBrush(r, true);
            player.PutObject(index, std::move(o));
            break;
        }
        case 40:
            player.DeleteObject(r.U32());
            break;
        case 41: {
            const QPointF c = ReadPoint(r);
            const uint32_t radius = r.U32();
            const double start = r.F32(), sweep = r.F32();
            player.AngleArc(c, radius, start, sweep);
            break;
        }
        case 42:
            player.Ellipse(ReadRect(r));
            break;
        case 43:
            player.Rectangle(ReadRect(r));
            break;
        case 44: {
            const QRectF box = ReadRect(r);
            const int32_t cx = r.I32(), cy = r.I32();
            player.RoundRect(box, QSizeF(cx, cy));
            break;
        }
        case 45:
        case 46:
        case 47:
        case 55: {
            const QRectF box = ReadRect(r);
            const QPointF start = ReadPoint(r);
            const QPointF end = ReadPoint(r);
            const auto kind = type == 45   ? MetafilePlayer::ArcKind::Arc
                              : type == 46 ? MetafilePlayer::ArcKind::Chord
                              : type == 47 ? MetafilePlayer::ArcKind::Pie
                                           : MetafilePlayer::ArcKind::ArcTo;
            player.Arc(box, start, end, kind);
            break;
        }
        case 54:
            player.LineTo(ReadPoint(r));
            break;
        case 57:
            s.arcClockwise = r.U32() == 2;
            break;
        case 58: {
            const uint32_t v = r.U32();
            if (v >= 1 && v <= 1000) s.miterLimit = v;
            break;
        }
        case 59:
            player.BeginPath();
            break;
        case 60:
            player.EndPath();
            break;
        case 61:
            player.CloseFigure();
            break;
        case 62:
            player.FillPath();
            break;
        case 63:
            player.StrokeAndFillPath();
            break;
        case 64:
            player.StrokePath();
            break;
        case 65:
            player.FlattenPath();
            break;
        case 66:
            player.WidenPath();
            break;
        case 67:
            player.SelectClipPath(static_cast<int>(r.U32()));
            break;
        case 68:
            player.AbortPath();
            break;
        case 71:
        case 72:
        case 73:
        case 74:
            RegionRecord(player, type, r);
            break;
        case 75: {  // EXTSELECTCLIPRGN
            const uint32_t size = r.U32();
            const int mode = static_cast<int>(r.U32());
            if (size == 0) {
                player.SelectClip(nullptr, mode);
                break;
            }
            const QPainterPath region = ReadRegion(r.Sub(r.Pos(), size));
            player.SelectClip(&region, mode);
            break;
        }
        case 76:
        case 77:
        case 114:
        case 116:
            BltRecord(player, type, rec, r);
            break;
        case 78: {  // MASKBLT: the source is drawn, its mask left aside
            r.Skip(16);
            const int32_t xDest = r.I32(), yDest = r.I32(), cxDest = r.I32(), cyDest = r.I32();
            const uint32_t rop = r.U32();
            const int32_t xSrc = r.I32(), ySrc = r.I32();
            r.Skip(28);
            const uint32_t usage = r.U32();
            const uint32_t offBmi = r.U32(), cbBmi = r.U32(), offBits = r.U32(), cbBits = r.U32();
            const QRectF dest(xDest, yDest, cxDest, cyDest);
            const QImage img = ReadBitmap(rec, offBmi, cbBmi, offBits, cbBits, usage);
            if (img.isNull())
                player.PatBlt(dest, rop);
            else
                player.Blt(img, QRectF(xSrc, ySrc, cxDest, cyDest), dest, rop & 0x00ffffff);
            break;
        }
        case 79: {  // PLGBLT
            r.Skip(16);
            const QPointF a = ReadPoint(r), b = ReadPoint(r), c = ReadPoint(r);
            const int32_t xSrc = r.I32(), ySrc = r.I32(), cxSrc = r.I32(), cySrc = r.I32();
            r.Skip(28);
            const uint32_t usage = r.U32();
            const uint32_t offBmi = r.U32(), cbBmi = r.U32(), offBits = r.U32(), cbBits = r.U32();
            const QImage img = ReadBitmap(rec, offBmi, cbBmi, offBits, cbBits, usage);
            player.BltTo(img, QRectF(xSrc, ySrc, cxSrc, cySrc), QPolygonF{a, b, c}, 0x00cc0020);
            break;
        }
        case 80: {  // SETDIBITSTODEVICE
            r.Skip(16);
            const int32_t xDest = r.I32(), yDest = r.I32(), xSrc = r.I32(), ySrc = r.I32();
            const int32_t cx = r.I32(), cy = r.I32();
            const uint32_t offBmi = r.U32(), cbBmi = r.U32(), offBits = r.U32(), cbBits = r.U32();
            const uint32_t usage = r.U32();
            const QImage img = ReadBitmap(rec, offBmi, cbBmi, offBits, cbBits, usage);
            if (img.isNull()) break;
            player.Blt(img, FromBottom(img, xSrc, ySrc, cx, cy), QRectF(xDest, yDest, cx, cy),
                       0x00cc0020);
            break;
        }
        case 81: {  // STRETCHDIBITS
            r.Skip(16);
            const int32_t xDest = r.I32(), yDest = r.I32(), xSrc = r.I32(), ySrc = r.I32();
            const int32_t cxSrc = r.I32(), cySrc = r.I32();
            const uint32_t offBmi = r.U32(), cbBmi = r.U32(), offBits = r.U32(), cbBits = r.U32();
            const uint32_t usage = r.U32(), rop = r.U32();
            const int32_t cxDest = r.I32(), cyDest = r.I32();
            const QRectF dest(xDest, yDest, cxDest, cyDest);
            const QImage img = ReadBitmap(rec, offBmi, cbBmi, offBits, cbBits, usage);
            if (img.isNull()) {
                player.PatBlt(dest, rop);
                break;
            }
            player.Blt(img, FromBottom(img, xSrc, ySrc, cxSrc, cySrc), dest, rop);
            break;
        }
        case 82: {
            const uint32_t index = r.U32();
            GdiObject o;
            o.kind = GdiObject::Kind::Font;
            o.font = ReadLogFontW(r);
            player.PutObject(index, std::move(o));
            break;
        }
        case 83:
        case 84:
        case 96:
        case 97:
            TextRecord(player, type, rec, r);
            break;
        case 108:
            SmallTextRecord(player, r);
            break;
        case 93:
        case 94: {  // CREATEMONOBRUSH, CREATEDIBPATTERNBRUSHPT
            const uint32_t index = r.U32();
            const uint32_t usage = r.U32();
            const uint32_t offBmi = r.U32(), cbBmi = r.U32(), offBits = r.U32(), cbBits = r.U32();
            GdiObject o;
            o.kind = GdiObject::Kind::Brush;
            o.brush.style = GdiBrush::DibPatternPt;
            try {
                o.brush.pattern = ReadBitmap(rec, offBmi, cbBmi, offBits, cbBits, usage);
            } catch (const EInvalidGraphic&) {
            }
            o.brush.monochrome = type == 93 || o.brush.pattern.colorCount() == 2;
            if (o.brush.pattern.isNull()) {
                o.brush.style = GdiBrush::Solid;
                o.brush.color = QColor(0x80, 0x80, 0x80);
            }
            player.PutObject(index, std::move(o));
            break;
        }
        case 95:
            ExtCreatePen(player, rec, r);
            break;
        case 118:
            GradientRecord(player, r);
            break;
        case 15: {
            const QPointF p = ReadPoint(r);
            player.SetPixel(p, ReadColorRef(r));
            break;
        }
        case 49: {  // CREATEPALETTE: an object slot, nothing drawn
            const uint32_t index = r.U32();
            GdiObject o;
            o.kind = GdiObject::Kind::Palette;
            player.PutObject(index, std::move(o));
            break;
        }
        default:
            break;  // comments (EMF+ included), palettes, colour management, escapes
    }
}
