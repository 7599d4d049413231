/*
 * Decodes the parameters of one metafile record and turns them into calls on a MetafilePlayer.
 * PlayWmfRecord offers the record to six group functions in turn, and the first that knows its
 * number reads the fields and makes the calls. The small readers at the top hold the field orders
 * that several records share. Drawing state and the numbered objects live in the player, so a
 * record's effect depends on the ones played before it. Fields must be read in the order they are
 * stored, because each read moves the ByteReader on.
 */
#include "WmfRecords.h"

#include <QPainterPath>

#include "../Exception.h"
#include "../Limits.h"
#include "ClipMode.h"
#include "DibImage.h"
#include "FloodFillMode.h"
#include "GdiObjectKind.h"
#include "MetafilePlayer.h"
#include "RasterOp.h"
#include "RecordFields.h"
#include "TextDecoding.h"
#include "TextOptions.h"
#include "WmfRecordType.h"

namespace {

// Single points are stored y first. The two reads are separate statements because C++ leaves the
// order of constructor arguments open, which could swap the coordinates.
QPointF ReadPointYX(ByteReader& r) {
    const int16_t y = r.I16();
    const int16_t x = r.I16();
    return QPointF(x, y);
}

// Rectangles come as bottom, right, top, left.
QRectF ReadRectBRTL(ByteReader& r) {
    // Declarators in one declaration are evaluated from left to right, so the reads keep the
    // stored order. Nothing is normalized: a right edge smaller than the left gives a negative
    // width.
    const int16_t bottom = r.I16(), right = r.I16(), top = r.I16(), left = r.I16();
    return QRectF(QPointF(left, top), QPointF(right, bottom));
}

// Reads count points, stored x first, unlike ReadPointYX. The length is checked before memory is
// reserved, so a count larger than the record can hold throws without a large allocation: 1000
// points need 4000 bytes to be left.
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

// Reads the fixed fields, then a face name of at most 32 bytes. A record that ends early simply
// gives a shorter name, and what follows the first NUL is dropped. Charset 2 describes the symbol
// glyphs and not the name itself, so the name is then decoded as charset 0.
GdiFont ReadFont(ByteReader& r) {
    GdiFont f = ReadLogFontHead(r, false);
    const size_t n = std::min<size_t>(32, r.Remaining());
    QByteArray face(reinterpret_cast<const char*>(r.Bytes(n)), static_cast<qsizetype>(n));
    const qsizetype nul = face.indexOf('\0');
    if (nul >= 0) face.truncate(nul);
    f.face = DecodeCharset(face, f.charset == 2 ? 0 : f.charset).trimmed();
    return f;
}

// Builds a path from the region's scans, bands with a top, a bottom and pairs of left and right
// edges. The scan count sits at byte 10 and the first scan at byte 22. A count of zero or less
// gives an empty path, and a record that stops among the scans keeps the rectangles read so far.
QPainterPath ReadRegion(ByteReader& r) {
    r.Skip(2 + 2 + 4 + 2);
    const int16_t scanCount = r.I16();
    r.Skip(2 + 8);
    QPainterPath path;
    // With winding fill, rectangles that overlap stay filled; the odd-even rule would cut a hole
    // where two meet.
    path.setFillRule(Qt::WindingFill);
    for (int s = 0; s < scanCount && r.Has(6); ++s) {
        const uint16_t count = r.U16();
        const int16_t top = r.I16();
        const int16_t bottom = r.I16();
        // count is a number of words, not of pairs: 4 means two rectangles, at i = 0 and i = 2.
        // The test on i + 1 leaves out an odd last word.
        for (int i = 0; i + 1 < count && r.Has(4); i += 2) {
            const int16_t left = r.I16();
            const int16_t right = r.I16();
            path.addRect(QRectF(QPointF(left, top), QPointF(right, bottom)).normalized());
        }
        // A further word closes each scan and has to be passed, or the next scan would start one
        // word early.
        if (r.Has(2)) r.U16();
    }
    return path;
}

// Takes fewer bytes than asked when the record ends first, so a wrong length cannot read past it.
// The caller's text is then shorter than its length field says.
QByteArray ReadString(ByteReader& r, size_t length) {
    const size_t n = std::min(length, r.Remaining());
    return QByteArray(reinterpret_cast<const char*>(r.Bytes(n)), static_cast<qsizetype>(n));
}

// Wraps a brush as an object and hands it to the player, where later SelectObject records find it
// by number.
void AddBrush(MetafilePlayer& player, GdiBrush brush) {
    GdiObject o;
    o.kind = GdiObject::Kind::Brush;
    o.brush = std::move(brush);
    player.AddObject(std::move(o));
}

void TextOutRecord(MetafilePlayer& player, ByteReader& r) {
    const uint16_t length = r.U16();
    const QByteArray text = ReadString(r, length);
    // Text fills whole words: 5 bytes take 6. The position comes after the text here, so without
    // passing the padding byte both coordinates would be read one byte off.
    if (length & 1) r.U8();
    player.TextOutBytes(ReadPointYX(r), text, {}, 0, nullptr);
}

// The position comes first here, then the length, the options, an optional rectangle, the text and
// optional advances. The rectangle is present only if an option that uses it is set.
void ExtTextOutRecord(MetafilePlayer& player, ByteReader& r) {
    const QPointF p = ReadPointYX(r);
    const uint16_t length = r.U16();
    const uint16_t options = r.U16();
    QRectF rect;
    bool hasRect = false;
    if ((options & (textopt::kOpaque | textopt::kClipped)) && r.Has(8)) {
        // This rectangle is stored left, top, right, bottom, so ReadRectBRTL would not fit it.
        const int16_t left = r.I16(), top = r.I16(), right = r.I16(), bottom = r.I16();
        rect = QRectF(QPointF(left, top), QPointF(right, bottom));
        hasRect = true;
    }
    const QByteArray text = ReadString(r, length);
    if (length & 1 && r.Has(1)) r.U8();
    QVector<double> dx;
    // Advances are taken whole or not at all: text of 5 bytes needs 10 more. There is one for each
    // byte of the text, not for each character. If they are cut short, dx stays empty.
    if (r.Has(size_t{length} * 2)) {
        for (uint16_t i = 0; i < length; ++i) dx.append(r.I16());
    }
    player.TextOutBytes(p, text, dx, options, hasRect ? &rect : nullptr);
}

// FILLREGION, FRAMEREGION, INVERTREGION and PAINTREGION name a region object (logical units)
// and, where they need one, a brush object.
void RegionRecord(MetafilePlayer& player, uint16_t function, ByteReader& r) {
    const GdiObject* region = player.Object(r.U16());
    // A number that names nothing, or an object of another kind, drops the record without an
    // error.
    if (!region || region->kind != GdiObject::Kind::Region) return;
    GdiBrush brush;
    // Only these two functions store a brush number. The && stops before r.U16() for the others,
    // so nothing is consumed that is not there. A number without a usable brush drops the record.
    if ((function == wmr::FillRegion || function == wmr::FrameRegion) &&
        !player.BrushAt(r.U16(), brush))
        return;
    if (function == wmr::FillRegion) {
        player.FillRegion(region->region, brush);
    } else if (function == wmr::FrameRegion) {
        const int16_t h = r.I16(), w = r.I16();
        player.FrameRegion(region->region, brush, QSizeF(w, h));
    } else if (function == wmr::InvertRegion) {
        player.InvertRegion(region->region);
    } else {
        player.PaintRegion(region->region);
    }
}

// BITBLT and STRETCHBLT carry a device bitmap, their DIB forms a packed DIB; each may come
// without one, and then paints with the brush.
void BltRecord(MetafilePlayer& player, uint16_t function, ByteReader& r, size_t words) {
    // The high byte of the function counts the parameter words of the form without a bitmap.
    // DibBitBlt is 0x0940, so 9 + 3 = 12 words in total mean that no bitmap follows; a longer
    // record carries one.
    const bool noBitmap = words == static_cast<size_t>((function >> 8) + 3);
    const bool stretch = function == wmr::DibStretchBlt || function == wmr::StretchBlt;
    const uint32_t rop = r.U32();
    int16_t srcH = 0, srcW = 0;
    if (stretch) {
        srcH = r.I16();
        srcW = r.I16();
    }
    const int16_t ySrc = r.I16(), xSrc = r.I16();
    // Only the form without a bitmap has a spare word here. Reading it in the other form would
    // shift the size and the destination.
    if (noBitmap) r.I16();
    const int16_t h = r.I16(), w = r.I16();
    const QPointF dest = ReadPointYX(r);
    const QRectF destRect(dest, QSizeF(w, h));
    if (noBitmap) {
        player.PatBlt(destRect, rop);
        return;
    }
    // The plain forms store no source size. Taking the destination's gives a copy without scaling.
    if (!stretch) {
        srcH = h;
        srcW = w;
    }
    const PlayerState& s = player.State();
    // The bitmap is the rest of the record, from the current position on. The DIB forms have no
    // usage word, so false is passed, as StretchDib does for a usage other than DibPalColors. A
    // device bitmap gets the text and background colours in force at this record.
    const QImage img = (function == wmr::DibBitBlt || function == wmr::DibStretchBlt)
                           ? DecodePackedDib(r.From(r.Pos()), false)
                           : DecodeBitmap16(r.From(r.Pos()), s.textColor.rgb(), s.bkColor.rgb());
    player.Blt(img, QRectF(xSrc, ySrc, srcW, srcH), destRect, rop);
}

// ---- the records by what they do; each returns false for a record not its own ----

// Lines, shapes, regions and pixels drawn.
bool PlayShapeRecord(MetafilePlayer& player, uint16_t function, ByteReader& r) {
    // Returning true means that the number was recognised, not that something was drawn: a region
    // record whose object is missing also ends here as true, and the later groups are not tried.
    switch (function) {
        case wmr::LineTo:
            player.LineTo(ReadPointYX(r));
            break;
        case wmr::MoveTo:
            player.MoveTo(ReadPointYX(r));
            break;
        case wmr::Arc:
        case wmr::Chord:
        case wmr::Pie: {
            // The end point is stored before the start point, and the box comes last.
            const QPointF end = ReadPointYX(r);
            const QPointF start = ReadPointYX(r);
            const QRectF box = ReadRectBRTL(r);
            const auto kind = function == wmr::Arc     ? MetafilePlayer::ArcKind::Arc
                              : function == wmr::Chord ? MetafilePlayer::ArcKind::Chord
                                                       : MetafilePlayer::ArcKind::Pie;
            player.Arc(box, start, end, kind);
            break;
        }
        case wmr::Ellipse:
            player.Ellipse(ReadRectBRTL(r));
            break;
        case wmr::Rectangle:
            player.Rectangle(ReadRectBRTL(r));
            break;
        case wmr::RoundRect: {
            const int16_t h = r.I16(), w = r.I16();
            player.RoundRect(ReadRectBRTL(r), QSizeF(w, h));
            break;
        }
        case wmr::FloodFill: {
            // The colour gets its own statement so that it is read before the point; as two
            // arguments of one call their order would be open.
            const QColor c = ReadColorRef(r);
            player.FloodFill(ReadPointYX(r), c, false);
            break;
        }
        case wmr::ExtFloodFill: {
            const bool surface = r.U16() == floodfill::Surface;
            const QColor c = ReadColorRef(r);
            player.FloodFill(ReadPointYX(r), c, surface);
            break;
        }
        case wmr::SetPixel: {
            const QColor c = ReadColorRef(r);
            player.SetPixel(ReadPointYX(r), c);
            break;
        }
        case wmr::Polygon:
        case wmr::Polyline: {
            const uint16_t n = r.U16();
            const QPolygonF points = ReadPoints(r, n);
            if (function == wmr::Polygon)
                player.Polygon(points);
            else
                player.Polyline(points);
            break;
        }
        case wmr::PolyPolygon: {
            const uint16_t n = r.U16();
            // The counts of the polygons stand together before the first point. With n = 2 and
            // counts 4 and 3, 4 bytes of counts precede 28 bytes of points. If the counts do not
            // fit, the record is dropped; if the points do not, ReadPoints throws before anything
            // is drawn.
            if (!r.Has(size_t{n} * 2)) break;
            std::vector<uint16_t> counts(n);
            for (auto& c : counts) c = r.U16();
            QVector<QPolygonF> polys;
            for (uint16_t c : counts) polys.append(ReadPoints(r, c));
            player.PolyPolygon(polys);
            break;
        }
        case wmr::FillRegion:
        case wmr::FrameRegion:
        case wmr::InvertRegion:
        case wmr::PaintRegion:
            RegionRecord(player, function, r);
            break;
        default:
            return false;
    }
    return true;
}

// Text drawn.
bool PlayTextRecord(MetafilePlayer& player, uint16_t function, ByteReader& r) {
    switch (function) {
        case wmr::TextOut:
            TextOutRecord(player, r);
            break;
        case wmr::ExtTextOut:
            ExtTextOutRecord(player, r);
            break;
        default:
            return false;
    }
    return true;
}

// Bitmaps and patterns drawn.
bool PlayBitmapRecord(MetafilePlayer& player, uint16_t function, ByteReader& r) {
    // Restores the record's full size in words, including the three of its header, for the test in
    // BltRecord: 18 bytes of parameters give 12.
    const size_t words = r.Size() / 2 + 3;
    switch (function) {
        case wmr::PatBlt: {
            const uint32_t rop = r.U32();
            const int16_t h = r.I16(), w = r.I16();
            const QPointF p = ReadPointYX(r);
            player.PatBlt(QRectF(p, QSizeF(w, h)), rop);
            break;
        }
        case wmr::DibBitBlt:
        case wmr::DibStretchBlt:
        case wmr::BitBlt:
        case wmr::StretchBlt:
            BltRecord(player, function, r, words);
            break;
        case wmr::StretchDib: {
            const uint32_t rop = r.U32();
            const uint16_t usage = r.U16();
            const int16_t srcH = r.I16(), srcW = r.I16(), ySrc = r.I16(), xSrc = r.I16();
            const int16_t h = r.I16(), w = r.I16();
            const QPointF dest = ReadPointYX(r);
            // Decoding comes before the source rectangle is made, because FromBottom needs the
            // decoded image too.
            const QImage img = DecodePackedDib(r.From(r.Pos()), usage == gdiobj::DibPalColors);
            player.Blt(img, FromBottom(img, xSrc, ySrc, srcW, srcH), QRectF(dest, QSizeF(w, h)),
                       rop);
            break;
        }
        case wmr::SetDibToDev: {
            const uint16_t usage = r.U16();
            // These two words are read only to reach the source position.
            r.U16();
            r.U16();
            const int16_t ySrc = r.I16(), xSrc = r.I16(), h = r.I16(), w = r.I16();
            const QPointF dest = ReadPointYX(r);
            const QImage img = DecodePackedDib(r.From(r.Pos()), usage == gdiobj::DibPalColors);
            // One width and height serve as source and destination, so nothing is scaled. The
            // record has no raster operation of its own, hence the plain copy.
            player.Blt(img, FromBottom(img, xSrc, ySrc, w, h), QRectF(dest, QSizeF(w, h)),
                       rop::kSrcCopyCode);
            break;
        }
        default:
            return false;
    }
    return true;
}

// Pens, brushes, fonts, regions and palettes created, selected and deleted.
bool PlayObjectRecord(MetafilePlayer& player, uint16_t function, ByteReader& r) {
    // Later records name objects by number, so a creating record that leaves no object would make
    // the numbers after it point at the wrong ones. That is why the bitmap and region cases below
    // catch a decoding error and still add something.
    switch (function) {
        case wmr::SelectObject:
            player.SelectObject(r.U16());
            break;
        case wmr::DeleteObject:
            player.DeleteObject(r.U16());
            break;
        case wmr::CreatePenIndirect: {
            GdiObject o;
            o.kind = GdiObject::Kind::Pen;
            o.pen = ReadLogPen(r, false);
            player.AddObject(std::move(o));
            break;
        }
        case wmr::CreateBrushIndirect:
            AddBrush(player, ReadLogBrush(r, false));
            break;
        case wmr::DibCreatePatternBrush: {
            GdiBrush b;
            b.style = GdiBrush::DibPattern;
            // The stored style is passed over; the brush is treated as a DIB pattern whatever it
            // says.
            r.U16();
            const uint16_t usage = r.U16();
            try {
                b.pattern = DecodePackedDib(r.From(r.Pos()), usage == gdiobj::DibPalColors);
            } catch (const EInvalidGraphic&) {
                // The black brush keeps the object's place when its bitmap cannot be decoded.
                b.style = GdiBrush::Solid;
                b.color = Qt::black;
            }
            // Two entries in the colour table mark a monochrome pattern. After a failed decode the
            // pattern is null and has none, so the flag stays as it was.
            if (b.pattern.colorCount() == 2) b.monochrome = true;
            AddBrush(player, b);
            break;
        }
        case wmr::CreatePatternBrush: {  // an old device bitmap, drawn as grey
            GdiBrush b;
            b.color = QColor(0x80, 0x80, 0x80);
            AddBrush(player, b);
            break;
        }
        case wmr::CreateFontIndirect: {
            GdiObject o;
            o.kind = GdiObject::Kind::Font;
            o.font = ReadFont(r);
            player.AddObject(std::move(o));
            break;
        }
        case wmr::CreateRegion: {
            GdiObject o;
            o.kind = GdiObject::Kind::Region;
            // If ReadRegion throws, the region stays empty, but it is added and keeps its number.
            try {
                o.region = ReadRegion(r);
            } catch (const EInvalidGraphic&) {
            }
            player.AddObject(std::move(o));
            break;
        }
        case wmr::CreatePalette: {  // kept only to number the objects that follow
            GdiObject o;
            o.kind = GdiObject::Kind::Palette;
            player.AddObject(std::move(o));
            break;
        }
        default:
            return false;
    }
    return true;
}

// The clip: rectangles and regions combined with it, or moved.
bool PlayClipRecord(MetafilePlayer& player, uint16_t function, ByteReader& r) {
    switch (function) {
        case wmr::ExcludeClipRect:
            player.ExcludeClipRect(ReadRectBRTL(r));
            break;
        case wmr::IntersectClipRect:
            player.IntersectClipRect(ReadRectBRTL(r));
            break;
        case wmr::OffsetClipRgn:
            player.OffsetClip(ReadPointYX(r));
            break;
        case wmr::SelectClipRegion: {
            const GdiObject* rg = player.Object(r.U16());
            if (!rg || rg->kind != GdiObject::Kind::Region) {
                player.SelectClip(nullptr, clipmode::Copy);
                break;
            }
            // Regions are kept in logical units and mapped with the transform in force now, so a
            // later change of window or viewport does not move this clip.
            const QPainterPath device = player.Transform().map(rg->region);
            player.SelectClip(&device, clipmode::Copy);
            break;
        }
        default:
            return false;
    }
    return true;
}

// Mapping, modes, colours and saved states.
bool PlayStateRecord(MetafilePlayer& player, uint16_t function, ByteReader& r) {
    // Plain settings are stored straight into the state, while mapping, saving and restoring go
    // through the player's methods. Several mode records may carry a second word; it is left
    // unread.
    PlayerState& s = player.State();
    switch (function) {
        case wmr::SetBkColor:
            s.bkColor = ReadColorRef(r);
            break;
        case wmr::SetBkMode:
            s.bkMode = r.U16();
            break;
        case wmr::SetMapMode:
            player.SetMapMode(r.U16());
            break;
        case wmr::SetRop2:
            s.rop2 = r.U16();
            break;
        case wmr::SetPolyFillMode:
            s.polyFillMode = r.U16();
            break;
        case wmr::SetStretchBltMode:
            s.stretchMode = r.U16();
            break;
        case wmr::SetTextCharExtra:
            s.textCharExtra = r.I16();
            break;
        case wmr::SetTextColor:
            s.textColor = ReadColorRef(r);
            break;
        case wmr::SetWindowOrg:
            player.SetWindowOrg(ReadPointYX(r));
            break;
        case wmr::SetWindowExt: {
            // Extents are stored like points, height first. They are signed, so a negative extent
            // passes through as a flipped axis.
            const QPointF e = ReadPointYX(r);
            player.SetWindowExt(QSizeF(e.x(), e.y()));
            break;
        }
        case wmr::SetViewportOrg:
            player.SetViewportOrg(ReadPointYX(r));
            break;
        case wmr::SetViewportExt: {
            const QPointF e = ReadPointYX(r);
            player.SetViewportExt(QSizeF(e.x(), e.y()));
            break;
        }
        case wmr::OffsetWindowOrg:
            player.SetWindowOrg(s.windowOrg + ReadPointYX(r));
            break;
        case wmr::OffsetViewportOrg:
            player.SetViewportOrg(s.viewportOrg + ReadPointYX(r));
            break;
        case wmr::ScaleWindowExt: {
            // Stored from last to first: the words 1, 2, 1, 3 mean y times 2/1 and x times 3/1,
            // and the call receives 3, 1, 2, 1.
            const int16_t yDen = r.I16(), yNum = r.I16(), xDen = r.I16(), xNum = r.I16();
            player.ScaleWindowExt(xNum, xDen, yNum, yDen);
            break;
        }
        case wmr::ScaleViewportExt: {
            const int16_t yDen = r.I16(), yNum = r.I16(), xDen = r.I16(), xNum = r.I16();
            player.ScaleViewportExt(xNum, xDen, yNum, yDen);
            break;
        }
        case wmr::SaveDC:
            player.SaveDC();
            break;
        case wmr::RestoreDC:
            // Read as signed because a negative number counts back from the latest save; -1, which
            // the writer uses, is the latest itself.
            player.RestoreDC(r.I16());
            break;
        case wmr::SetTextAlign:
            s.textAlign = r.U16();
            break;
        default:
            return false;
    }
    return true;
}

}  // namespace

// r is this function's own copy, and the groups share it by reference. A group that returns false
// must not have read from it, or the next one would start in the middle of the parameters.
void PlayWmfRecord(MetafilePlayer& player, uint16_t function, ByteReader r) {
    // Palettes, escapes and the like draw nothing here.
    (void)(PlayShapeRecord(player, function, r) || PlayTextRecord(player, function, r) ||
           PlayBitmapRecord(player, function, r) || PlayObjectRecord(player, function, r) ||
           PlayClipRecord(player, function, r) || PlayStateRecord(player, function, r));
}
