#include "WmfRecords.h"

#include <QPainterPath>

#include "../Exception.h"
#include "../Limits.h"
#include "DibImage.h"
#include "MetafilePlayer.h"
#include "RecordFields.h"
#include "TextDecoding.h"

namespace {

QPointF ReadPointYX(ByteReader& r) {
    const int16_t y = r.I16();
    const int16_t x = r.I16();
    return QPointF(x, y);
}

// Rectangles come as bottom, right, top, left.
QRectF ReadRectBRTL(ByteReader& r) {
    const int16_t bottom = r.I16(), right = r.I16(), top = r.I16(), left = r.I16();
    return QRectF(QPointF(left, top), QPointF(right, bottom));
}

QPolygonF ReadPoints(ByteReader& r, size_t count) {
    if (!r.Has(count * 4)) throw EInvalidGraphic("points beyond the record");
    QPolygonF points;
    points.reserve(static_cast<qsizetype>(count));
    for (size_t i = 0; i < count; ++i) {
        const int16_t x = r.I16();
        const int16_t y = r.I16();
        points.append(QPointF(x, y));
    }
    return points;
}

GdiFont ReadFont(ByteReader& r) {
    GdiFont f = ReadLogFontHead(r, false);
    const size_t n = std::min<size_t>(32, r.Remaining());
    QByteArray face(reinterpret_cast<const char*>(r.Bytes(n)), static_cast<qsizetype>(n));
    const qsizetype nul = face.indexOf('\0');
    if (nul >= 0) face.truncate(nul);
    f.face = DecodeCharset(face, f.charset == 2 ? 0 : f.charset).trimmed();
    return f;
}

QPainterPath ReadRegion(ByteReader& r) {
    r.Skip(2 + 2 + 4 + 2);
    const int16_t scanCount = r.I16();
    r.Skip(2 + 8);
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    for (int s = 0; s < scanCount && r.Has(6); ++s) {
        const uint16_t count = r.U16();
        const int16_t top = r.I16();
        const int16_t bottom = r.I16();
        for (int i = 0; i + 1 < count && r.Has(4); i += 2) {
            const int16_t left = r.I16();
            const int16_t right = r.I16();
            path.addRect(QRectF(QPointF(left, top), QPointF(right, bottom)).normalized());
        }
        if (r.Has(2)) r.U16();
    }
    return path;
}

QByteArray ReadString(ByteReader& r, size_t length) {
    const size_t n = std::min(length, r.Remaining());
    return QByteArray(reinterpret_cast<const char*>(r.Bytes(n)), static_cast<qsizetype>(n));
}

void AddBrush(MetafilePlayer& player, GdiBrush brush) {
    GdiObject o;
    o.kind = GdiObject::Kind::Brush;
    o.brush = std::move(brush);
    player.AddObject(std::move(o));
}

void TextOutRecord(MetafilePlayer& player, ByteReader& r) {
    const uint16_t length = r.U16();
    const QByteArray text = ReadString(r, length);
    if (length & 1) r.U8();
    player.TextOutBytes(ReadPointYX(r), text, {}, 0, nullptr);
}

void ExtTextOutRecord(MetafilePlayer& player, ByteReader& r) {
    const QPointF p = ReadPointYX(r);
    const uint16_t length = r.U16();
    const uint16_t options = r.U16();
    QRectF rect;
    bool hasRect = false;
    if ((options & 0x6) && r.Has(8)) {
        const int16_t left = r.I16(), top = r.I16(), right = r.I16(), bottom = r.I16();
        rect = QRectF(QPointF(left, top), QPointF(right, bottom));
        hasRect = true;
    }
    const QByteArray text = ReadString(r, length);
    if (length & 1 && r.Has(1)) r.U8();
    QVector<double> dx;
    if (r.Has(size_t{length} * 2)) {
        for (uint16_t i = 0; i < length; ++i) dx.append(r.I16());
    }
    player.TextOutBytes(p, text, dx, options, hasRect ? &rect : nullptr);
}

// FILLREGION, FRAMEREGION, INVERTREGION and PAINTREGION name a region object (logical units)
// and, where they need one, a brush object.
void RegionRecord(MetafilePlayer& player, uint16_t function, ByteReader& r) {
    const GdiObject* region = player.Object(r.U16());
    if (!region || region->kind != GdiObject::Kind::Region) return;
    GdiBrush brush;
    if ((function == 0x0228 || function == 0x0429) && !player.BrushAt(r.U16(), brush)) return;
    if (function == 0x0228) {
        player.FillRegion(region->region, brush);
    } else if (function == 0x0429) {
        const int16_t h = r.I16(), w = r.I16();
        player.FrameRegion(region->region, brush, QSizeF(w, h));
    } else if (function == 0x012a) {
        player.InvertRegion(region->region);
    } else {
        player.PaintRegion(region->region);
    }
}

// BITBLT and STRETCHBLT carry a device bitmap, their DIB forms a packed DIB; each may come
// without one, and then paints with the brush.
void BltRecord(MetafilePlayer& player, uint16_t function, ByteReader& r, size_t words) {
    const bool noBitmap = words == static_cast<size_t>((function >> 8) + 3);
    const bool stretch = function == 0x0b41 || function == 0x0b23;
    const uint32_t rop = r.U32();
    int16_t srcH = 0, srcW = 0;
    if (stretch) {
        srcH = r.I16();
        srcW = r.I16();
    }
    const int16_t ySrc = r.I16(), xSrc = r.I16();
    if (noBitmap) r.I16();
    const int16_t h = r.I16(), w = r.I16();
    const QPointF dest = ReadPointYX(r);
    const QRectF destRect(dest, QSizeF(w, h));
    if (noBitmap) {
        player.PatBlt(destRect, rop);
        return;
    }
    if (!stretch) {
        srcH = h;
        srcW = w;
    }
    const PlayerState& s = player.State();
    const QImage img = (function == 0x0940 || function == 0x0b41)
                           ? DecodePackedDib(r.From(r.Pos()), false)
                           : DecodeBitmap16(r.From(r.Pos()), s.textColor.rgb(), s.bkColor.rgb());
    player.Blt(img, QRectF(xSrc, ySrc, srcW, srcH), destRect, rop);
}

}  // namespace

void PlayWmfRecord(MetafilePlayer& player, uint16_t function, ByteReader r) {
    PlayerState& s = player.State();
    const size_t words = r.Size() / 2 + 3;
    switch (function) {
        case 0x0201:
            s.bkColor = ReadColorRef(r);
            break;
        case 0x0102:
            s.bkMode = r.U16();
            break;
        case 0x0103:
            player.SetMapMode(r.U16());
            break;
        case 0x0104:
            s.rop2 = r.U16();
            break;
        case 0x0106:
            s.polyFillMode = r.U16();
            break;
        case 0x0107:
            s.stretchMode = r.U16();
            break;
        case 0x0108:
            s.textCharExtra = r.I16();
            break;
        case 0x0209:
            s.textColor = ReadColorRef(r);
            break;
        case 0x020b:
            player.SetWindowOrg(ReadPointYX(r));
            break;
        case 0x020c: {
            const QPointF e = ReadPointYX(r);
            player.SetWindowExt(QSizeF(e.x(), e.y()));
            break;
        }
        case 0x020d:
            player.SetViewportOrg(ReadPointYX(r));
            break;
        case 0x020e: {
            const QPointF e = ReadPointYX(r);
            player.SetViewportExt(QSizeF(e.x(), e.y()));
            break;
        }
        case 0x020f:
            player.SetWindowOrg(s.windowOrg + ReadPointYX(r));
            break;
        case 0x0211:
            player.SetViewportOrg(s.viewportOrg + ReadPointYX(r));
            break;
        case 0x0410: {
            const int16_t yDen = r.I16(), yNum = r.I16(), xDen = r.I16(), xNum = r.I16();
            player.ScaleWindowExt(xNum, xDen, yNum, yDen);
            break;
        }
        case 0x0412: {
            const int16_t yDen = r.I16(), yNum = r.I16(), xDen = r.I16(), xNum = r.I16();
            player.ScaleViewportExt(xNum, xDen, yNum, yDen);
            break;
        }
        case 0x0213:
            player.LineTo(ReadPointYX(r));
            break;
        case 0x0214:
            player.MoveTo(ReadPointYX(r));
            break;
        case 0x0415:
            player.ExcludeClipRect(ReadRectBRTL(r));
            break;
        case 0x0416:
            player.IntersectClipRect(ReadRectBRTL(r));
            break;
        case 0x0817:
        case 0x0830:
        case 0x081a: {
            const QPointF end = ReadPointYX(r);
            const QPointF start = ReadPointYX(r);
            const QRectF box = ReadRectBRTL(r);
            const auto kind = function == 0x0817   ? MetafilePlayer::ArcKind::Arc
                              : function == 0x0830 ? MetafilePlayer::ArcKind::Chord
                                                   : MetafilePlayer::ArcKind::Pie;
            player.Arc(box, start, end, kind);
            break;
        }
        case 0x0418:
            player.Ellipse(ReadRectBRTL(r));
            break;
        case 0x041b:
            player.Rectangle(ReadRectBRTL(r));
            break;
        case 0x061c: {
            const int16_t h = r.I16(), w = r.I16();
            player.RoundRect(ReadRectBRTL(r), QSizeF(w, h));
            break;
        }
        case 0x061d: {
            const uint32_t rop = r.U32();
            const int16_t h = r.I16(), w = r.I16();
            const QPointF p = ReadPointYX(r);
            player.PatBlt(QRectF(p, QSizeF(w, h)), rop);
            break;
        }
        case 0x001e:
            player.SaveDC();
            break;
        case 0x0127:
            player.RestoreDC(r.I16());
            break;
        case 0x041f: {
            const QColor c = ReadColorRef(r);
            player.SetPixel(ReadPointYX(r), c);
            break;
        }
        case 0x0220:
            player.OffsetClip(ReadPointYX(r));
            break;
        case 0x0521:
            TextOutRecord(player, r);
            break;
        case 0x0a32:
            ExtTextOutRecord(player, r);
            break;
        case 0x0324:
        case 0x0325: {
            const uint16_t n = r.U16();
            const QPolygonF points = ReadPoints(r, n);
            if (function == 0x0324)
                player.Polygon(points);
            else
                player.Polyline(points);
            break;
        }
        case 0x0538: {
            const uint16_t n = r.U16();
            if (!r.Has(size_t{n} * 2)) break;
            std::vector<uint16_t> counts(n);
            for (auto& c : counts) c = r.U16();
            QVector<QPolygonF> polys;
            for (uint16_t c : counts) polys.append(ReadPoints(r, c));
            player.PolyPolygon(polys);
            break;
        }
        case 0x0228:
        case 0x0429:
        case 0x012a:
        case 0x012b:
            RegionRecord(player, function, r);
            break;
        case 0x012c: {  // SELECTCLIPREGION
            const GdiObject* rg = player.Object(r.U16());
            if (!rg || rg->kind != GdiObject::Kind::Region) {
                player.SelectClip(nullptr, 5);
                break;
            }
            const QPainterPath device = player.Transform().map(rg->region);
            player.SelectClip(&device, 5);
            break;
        }
        case 0x012d:
            player.SelectObject(r.U16());
            break;
        case 0x012e:
            s.textAlign = r.U16();
            break;
        case 0x01f0:
            player.DeleteObject(r.U16());
            break;
        case 0x0940:
        case 0x0b41:
        case 0x0922:
        case 0x0b23:
            BltRecord(player, function, r, words);
            break;
        case 0x0f43: {  // STRETCHDIB
            const uint32_t rop = r.U32();
            const uint16_t usage = r.U16();
            const int16_t srcH = r.I16(), srcW = r.I16(), ySrc = r.I16(), xSrc = r.I16();
            const int16_t h = r.I16(), w = r.I16();
            const QPointF dest = ReadPointYX(r);
            const QImage img = DecodePackedDib(r.From(r.Pos()), usage == 1);
            player.Blt(img, FromBottom(img, xSrc, ySrc, srcW, srcH), QRectF(dest, QSizeF(w, h)),
                       rop);
            break;
        }
        case 0x0d33: {  // SETDIBTODEV
            const uint16_t usage = r.U16();
            r.U16();
            r.U16();
            const int16_t ySrc = r.I16(), xSrc = r.I16(), h = r.I16(), w = r.I16();
            const QPointF dest = ReadPointYX(r);
            const QImage img = DecodePackedDib(r.From(r.Pos()), usage == 1);
            player.Blt(img, FromBottom(img, xSrc, ySrc, w, h), QRectF(dest, QSizeF(w, h)),
                       0x00cc0020);
            break;
        }
        case 0x02fa: {  // CREATEPENINDIRECT
            GdiObject o;
            o.kind = GdiObject::Kind::Pen;
            o.pen = ReadLogPen(r, false);
            player.AddObject(std::move(o));
            break;
        }
        case 0x02fc:  // CREATEBRUSHINDIRECT
            AddBrush(player, ReadLogBrush(r, false));
            break;
        case 0x0142: {  // DIBCREATEPATTERNBRUSH
            GdiBrush b;
            b.style = GdiBrush::DibPattern;
            r.U16();
            const uint16_t usage = r.U16();
            try {
                b.pattern = DecodePackedDib(r.From(r.Pos()), usage == 1);
            } catch (const EInvalidGraphic&) {
                b.style = GdiBrush::Solid;
                b.color = Qt::black;
            }
            if (b.pattern.colorCount() == 2) b.monochrome = true;
            AddBrush(player, b);
            break;
        }
        case 0x01f9: {  // CREATEPATTERNBRUSH: an old device bitmap, drawn as grey
            GdiBrush b;
            b.color = QColor(0x80, 0x80, 0x80);
            AddBrush(player, b);
            break;
        }
        case 0x02fb: {  // CREATEFONTINDIRECT
            GdiObject o;
            o.kind = GdiObject::Kind::Font;
            o.font = ReadFont(r);
            player.AddObject(std::move(o));
            break;
        }
        case 0x06ff: {  // CREATEREGION
            GdiObject o;
            o.kind = GdiObject::Kind::Region;
            try {
                o.region = ReadRegion(r);
            } catch (const EInvalidGraphic&) {
            }
            player.AddObject(std::move(o));
            break;
        }
        case 0x00f7: {  // CREATEPALETTE: kept only to number the objects that follow
            GdiObject o;
            o.kind = GdiObject::Kind::Palette;
            player.AddObject(std::move(o));
            break;
        }
        default:
            break;  // palettes, escapes, flood fills and the like draw nothing here
    }
}
