/*
 * Writes drawing calls as a placeable Windows metafile. Begin chooses the scale to 16-bit logical
 * units and writes the setup records, the drawing methods append to records_, and End closes the
 * list and joins it with the headers in out_, so calls must come in that order. The cached pen,
 * brush, font and modes mirror what the written records have set, and a setting is written only
 * when it changes. Code that emits such a record by another way must keep the cache in step, or
 * later drawing uses stale settings. What the format cannot hold, such as alpha, gradients and
 * rotated bitmaps, is replaced by a near match.
 */
#include "WmfWriterSink.h"

#include <QPainter>
#include <QStringEncoder>
#include <algorithm>
#include <cmath>

#include "DibImage.h"
#include "FloodFillMode.h"
#include "GdiObjectKind.h"
#include "MapMode.h"
#include "MetafileFont.h"
#include "PlayerState.h"
#include "RasterOp.h"
#include "TMetafile.h"
#include "TextDecoding.h"
#include "TextOptions.h"
#include "WmfRecordType.h"

namespace {

// Appends the low 16 bits, low byte first. Negative numbers come out in two's complement: -1 gives
// ff ff.
void Put16(QByteArray& b, int v) {
    b.append(static_cast<char>(v & 0xff));
    b.append(static_cast<char>((v >> 8) & 0xff));
}

// The low word goes first, so 0x00010203 is stored as 03 02 01 00.
void Put32(QByteArray& b, uint32_t v) {
    Put16(b, static_cast<int>(v & 0xffff));
    Put16(b, static_cast<int>(v >> 16));
}

// Four bytes in the order red, green, blue, zero; alpha is lost.
void PutColor(QByteArray& b, QColor c) {
    b.append(static_cast<char>(c.red()));
    b.append(static_cast<char>(c.green()));
    b.append(static_cast<char>(c.blue()));
    b.append('\0');
}

// The three object slots the writer keeps; each is replaced in place when it changes.
constexpr int kPenSlot = 0, kBrushSlot = 1, kFontSlot = 2, kObjectSlots = 3;

// Codes for bitmaps, which combine source and destination; Rop2Code gives those for pens and
// brushes. DrawImage returns early on Nop, so the default here does not turn a Nop into a copy.
uint32_t RopCode(SinkRop rop) {
    switch (rop) {
        case SinkRop::And:
            return rop::Code(rop::SrcAnd);
        case SinkRop::Or:
            return rop::Code(rop::SrcPaint);
        case SinkRop::Xor:
            return rop::Code(rop::SrcInvert);
        case SinkRop::NotCopy:
            return rop::Code(rop::NotSrcCopy);
        case SinkRop::AndInverted:
            return rop::Code(rop::DstAndNotSrc);
        case SinkRop::Black:
            return rop::Code(rop::Blackness);
        case SinkRop::White:
            return rop::Code(rop::Whiteness);
        case SinkRop::Invert:
            return rop::Code(rop::DstInvert);
        default:
            return rop::kSrcCopyCode;
    }
}

int Rop2Code(SinkRop rop) {
    switch (rop) {
        case SinkRop::Black:
            return rop::Black;
        case SinkRop::AndInverted:
            return rop::MaskNotPen;
        case SinkRop::NotCopy:
            return rop::NotCopyPen;
        case SinkRop::Invert:
            return rop::Not;
        case SinkRop::Xor:
            return rop::XorPen;
        case SinkRop::And:
            return rop::MaskPen;
        case SinkRop::Nop:
            return rop::Nop;
        case SinkRop::Or:
            return rop::MergePen;
        case SinkRop::White:
            return rop::White;
        default:
            return rop::CopyPen;
    }
}

// Encodes text for an ANSI record: in the character set the file named when it can hold the
// text, else the Western set, else Shift-JIS. bytesPerChar gets each UTF-16 unit's byte count.
QByteArray EncodeText(const QString& text, int& charset, QVector<int>& bytesPerChar,
                      SymbolFace face = SymbolFace::Symbol) {
    // If the symbol encoding cannot hold the text, the general candidates below are tried. A low
    // surrogate counts 0 bytes because its pair is already counted at the high one.
    if (charset == 2) {
        bool ok = false;
        QByteArray out = EncodeSymbol(text, &ok, face);
        if (ok) {
            bytesPerChar.clear();
            for (QChar c : text) bytesPerChar.append(c.isLowSurrogate() ? 0 : 1);
            return out;
        }
    }
    // charset is also a result: it ends as the set that was used. Japanese text that came with 0
    // fails there, passes with 128 and returns 128, with 2 bytes for a kana. The caller must
    // therefore write the font record after this call.
    const int candidates[] = {charset, 0, 128};
    for (int cs : candidates) {
        const char* name = CodecForCharset(static_cast<uint8_t>(cs));
        if (!name) continue;
        QStringEncoder encoder(name);
        if (!encoder.isValid()) continue;
        QByteArray out;
        QVector<int> counts;
        bool ok = true;
        // Encoding goes one character at a time to learn the byte count of each. A surrogate pair
        // is encoded together and gets its bytes on the first unit and 0 on the second, so the
        // counts keep one entry for each UTF-16 unit.
        for (qsizetype i = 0; i < text.size() && ok; ++i) {
            const qsizetype n = (text[i].isHighSurrogate() && i + 1 < text.size()) ? 2 : 1;
            QByteArray part = encoder.encode(QStringView(text).mid(i, n));
            // A question mark that was not in the text is a substitute for a character the set
            // lacks, so it counts as a failure even when no error is reported.
            if (encoder.hasError() || (part == "?" && text[i] != QChar('?'))) ok = false;
            out += part;
            counts.append(static_cast<int>(part.size()));
            if (n == 2) counts.append(0);
            i += n - 1;
        }
        if (ok) {
            charset = cs;
            bytesPerChar = counts;
            return out;
        }
    }
    // When no candidate fits, characters below 0x100 keep their value as a byte and the rest
    // become question marks, one byte for each unit.
    charset = 0;
    QByteArray out;
    bytesPerChar.clear();
    for (QChar c : text) {
        out.append(c.unicode() < 0x100 ? static_cast<char>(c.unicode()) : '?');
        bytesPerChar.append(1);
    }
    return out;
}

}  // namespace

// At least one pixel each way, because Begin divides by the longer side.
WmfWriterSink::WmfWriterSink(QSize natural) : natural_(natural.expandedTo(QSize(1, 1))) {}

// Appends one record: its size in words, the function, then the parameters. The size includes the
// three header words, so 4 bytes of parameters give 5. Odd parameters are padded since sizes count
// whole words. maxRecord_ keeps the largest size for the header.
void WmfWriterSink::Record(uint16_t function, const QByteArray& paramsIn) {
    QByteArray params = paramsIn;
    if (params.size() & 1) params.append('\0');
    const uint32_t words = 3 + static_cast<uint32_t>(params.size() / 2);
    maxRecord_ = std::max(maxRecord_, words);
    Put32(records_, words);
    Put16(records_, function);
    records_ += params;
}

int16_t WmfWriterSink::X(double x) const {
    const double v = std::round((x - frame_.left()) * scaleX_);
    return static_cast<int16_t>(std::isfinite(v) ? std::clamp(v, -32768.0, 32767.0) : 0);
}

int16_t WmfWriterSink::Y(double y) const {
    const double v = std::round((y - frame_.top()) * scaleY_);
    return static_cast<int16_t>(std::isfinite(v) ? std::clamp(v, -32768.0, 32767.0) : 0);
}

// A length has no direction, so it takes the mean of both scales: 3 pixels at 20 and 10 units
// become 45.
int16_t WmfWriterSink::Len(double d) const {
    const double v = std::round(d * (scaleX_ + scaleY_) / 2);
    return static_cast<int16_t>(std::isfinite(v) ? std::clamp(v, -32768.0, 32767.0) : 0);
}

void WmfWriterSink::Begin(const QRectF& deviceFrame) {
    frame_ = deviceFrame;
    // Logical units per pixel of the natural size: as fine as 16 bits and the header's
    // units-per-inch allow.
    const int side = std::max(natural_.width(), natural_.height());
    // A natural size of 200 by 100 gives 16000 / 200 = 80 units a pixel, hence 7680 units an inch
    // and a window of 16000 by 8000. The limit of 682 serves small pictures: 682 * 96 = 65472
    // still fits 16 bits, while 683 * 96 does not.
    double unitsPerPixel = std::min(682.0, 16000.0 / side);
    // Whole units keep pixel edges on exact coordinates, so 53.3 becomes 53. Below 1 the fraction
    // stays, since rounding down would give 0: a side of 32000 uses 0.5.
    if (unitsPerPixel >= 1) unitsPerPixel = std::floor(unitsPerPixel);
    inch_ = std::clamp(static_cast<int>(std::lround(96 * unitsPerPixel)), 1, 65535);
    logicalWidth_ = std::max(1, static_cast<int>(std::lround(natural_.width() * unitsPerPixel)));
    logicalHeight_ = std::max(1, static_cast<int>(std::lround(natural_.height() * unitsPerPixel)));
    // The frame may differ in size from the natural picture; these factors stretch it to fill the
    // window. The tiny minimum avoids a division by zero for an empty frame.
    scaleX_ = logicalWidth_ / std::max(frame_.width(), 1e-9);
    scaleY_ = logicalHeight_ / std::max(frame_.height(), 1e-9);

    QByteArray p;
    // The anisotropic mode lets the window extents be set freely for each axis. The origin can be
    // 0, 0 because X and Y already subtract the frame's corner.
    Put16(p, mapmode::Anisotropic);
    Record(wmr::SetMapMode, p);
    p.clear();
    Put16(p, 0);
    Put16(p, 0);
    Record(wmr::SetWindowOrg, p);
    p.clear();
    Put16(p, logicalHeight_);
    Put16(p, logicalWidth_);
    Record(wmr::SetWindowExt, p);
    SetBk(false, Qt::white);
    // Three fixed slots: pen 0, brush 1, font 2; each is replaced in place when it changes.
    UseNullPen();
    UseNullBrush();
    // Written directly, since UseFont would first delete slot 2, which is still empty. It must
    // come after the pen and the brush because slots are numbered in order of creation. 18 bytes
    // of fixed fields and 32 of name make up the record.
    QByteArray font(18, '\0');
    font.append("Arial");
    font.append(QByteArray(32 - 5, '\0'));
    Record(wmr::CreateFontIndirect, font);
    font_ = font;
    for (int i = 0; i < kObjectSlots; ++i) {
        p.clear();
        Put16(p, i);
        Record(wmr::SelectObject, p);
    }
}

// Replaces the pen if its encoded bytes differ from the current ones. The old pen is deleted
// before the new one is created, so that slot 0 is free and is taken again; the other order would
// move the pen to a new number. pen_ is empty only before the first pen, when there is nothing to
// delete.
void WmfWriterSink::UsePen(const QByteArray& params) {
    if (params == pen_) return;
    QByteArray p;
    if (!pen_.isEmpty()) {
        Put16(p, kPenSlot);
        Record(wmr::DeleteObject, p);
    }
    Record(wmr::CreatePenIndirect, params);
    p.clear();
    Put16(p, kPenSlot);
    Record(wmr::SelectObject, p);
    pen_ = params;
}

void WmfWriterSink::UseBrush(const QByteArray& params) {
    if (params == brush_) return;
    QByteArray p;
    if (!brush_.isEmpty()) {
        Put16(p, kBrushSlot);
        Record(wmr::DeleteObject, p);
    }
    // The first bytes tell a DIB pattern brush (its own record) from a plain one.
    if (params.startsWith("DIB")) {
        // The three marker bytes belong to the cached key but not to the record, so they are cut
        // off here.
        Record(wmr::DibCreatePatternBrush, params.mid(3));
    } else {
        Record(wmr::CreateBrushIndirect, params);
    }
    p.clear();
    Put16(p, kBrushSlot);
    Record(wmr::SelectObject, p);
    brush_ = params;
}

// Works like UsePen but deletes without a test, because Begin has already created a font. It must
// not be called before Begin.
void WmfWriterSink::UseFont(const QByteArray& params) {
    if (params == font_) return;
    QByteArray p;
    Put16(p, kFontSlot);
    Record(wmr::DeleteObject, p);
    Record(wmr::CreateFontIndirect, params);
    p.clear();
    Put16(p, kFontSlot);
    Record(wmr::SelectObject, p);
    font_ = params;
}

// Used for fills, so that the polygon record draws no outline of its own.
void WmfWriterSink::UseNullPen() {
    QByteArray p;
    Put16(p, gdiobj::PenNull);
    Put16(p, 0);
    Put16(p, 0);
    PutColor(p, Qt::black);
    UsePen(p);
}

void WmfWriterSink::UseNullBrush() {
    QByteArray p;
    Put16(p, GdiBrush::Null);
    PutColor(p, Qt::black);
    Put16(p, 0);
    UseBrush(p);
}

void WmfWriterSink::SetRop2(SinkRop rop) {
    const int code = Rop2Code(rop);
    // After a clip is lifted the cache holds -1, which equals no mode, so the next call writes its
    // record again.
    if (code == rop2_) return;
    QByteArray p;
    Put16(p, code);
    Put16(p, 0);
    Record(wmr::SetRop2, p);
    rop2_ = code;
}

void WmfWriterSink::SetPolyFill(Qt::FillRule rule) {
    const int mode = rule == Qt::WindingFill ? PlayerState::kWinding : PlayerState::kAlternate;
    if (mode == polyFill_) return;
    QByteArray p;
    Put16(p, mode);
    Put16(p, 0);
    Record(wmr::SetPolyFillMode, p);
    polyFill_ = mode;
}

void WmfWriterSink::SetTextAlign(uint16_t align) {
    if (align == textAlign_) return;
    QByteArray p;
    Put16(p, align);
    Put16(p, 0);
    Record(wmr::SetTextAlign, p);
    textAlign_ = align;
}

void WmfWriterSink::SetTextColor(QColor c) {
    if (c == textColor_) return;
    QByteArray p;
    PutColor(p, c);
    Record(wmr::SetTextColor, p);
    textColor_ = c;
}

// The colour is written only for an opaque background, as a transparent one does not use it.
// bkColor_ is left alone then and still tells what the file last set.
void WmfWriterSink::SetBk(bool opaque, QColor c) {
    const int mode = opaque ? textopt::kOpaqueBackground : textopt::kTransparent;
    if (mode != bkMode_) {
        QByteArray p;
        Put16(p, mode);
        Put16(p, 0);
        Record(wmr::SetBkMode, p);
        bkMode_ = mode;
    }
    if (opaque && c != bkColor_) {
        QByteArray p;
        PutColor(p, c);
        Record(wmr::SetBkColor, p);
        bkColor_ = c;
    }
}

// Replaces the clip. A clip rectangle can only narrow the one in force, so each clip is set inside
// a SaveDC, and the next call first restores the state without it. A null clip just restores.
void WmfWriterSink::SetClip(const QPainterPath* clip) {
    if (clipSaved_) {
        QByteArray p;
        Put16(p, -1);
        Record(wmr::RestoreDC, p);
        clipSaved_ = false;
        // The restored state is the one saved; forget what was set since.
        rop2_ = polyFill_ = textAlign_ = bkMode_ = -1;
        textColor_ = bkColor_ = QColor();
        // The restored state selects the objects of the time of saving, and these may have been
        // deleted and replaced since. Selecting the slots again makes the selection agree with
        // pen_, brush_ and font_, which stay valid because restoring does not change the slots.
        for (int i = 0; i < kObjectSlots; ++i) {
            p.clear();
            Put16(p, i);
            Record(wmr::SelectObject, p);
        }
    }
    if (!clip) return;
    Record(wmr::SaveDC, QByteArray());
    clipSaved_ = true;
    // A WMF clip is kept as the clip's bounds.
    const QRectF b = clip->boundingRect();
    QByteArray p;
    // Bottom, right, top, left, the order ReadRectBRTL expects.
    Put16(p, Y(b.bottom()));
    Put16(p, X(b.right()));
    Put16(p, Y(b.top()));
    Put16(p, X(b.left()));
    Record(wmr::IntersectClipRect, p);
}

// Drops polygons with fewer than 2 points, cuts long ones at 16000 and writes at most 1000 to a
// record, so 2500 polygons give records of 1000, 1000 and 500. An empty list writes nothing.
void WmfWriterSink::PolyPolygon(const QList<QPolygonF>& polygons) {
    QList<QPolygonF> polys;
    for (const QPolygonF& poly : polygons)
        if (poly.size() >= 2)
            polys.append(poly.size() > 16000 ? QPolygonF(poly.mid(0, 16000)) : poly);
    for (qsizetype start = 0; start < polys.size(); start += 1000) {
        const qsizetype end = std::min(polys.size(), start + 1000);
        QByteArray p;
        Put16(p, static_cast<int>(end - start));
        // The counts of the whole batch go before its first point, hence two passes over the same
        // range.
        for (qsizetype i = start; i < end; ++i) Put16(p, static_cast<int>(polys[i].size()));
        for (qsizetype i = start; i < end; ++i)
            for (const QPointF& pt : polys[i]) {
                Put16(p, X(pt.x()));
                Put16(p, Y(pt.y()));
            }
        Record(wmr::PolyPolygon, p);
    }
}

// Appends an info header and 24-bit rows to p, behind whatever fields the caller has put there.
void WmfWriterSink::WriteDib(QByteArray& p, const QImage& imageIn) {
    QImage image = imageIn;
    if (image.hasAlphaChannel()) {
        // A WMF holds no alpha: the nearest is the picture over white.
        QImage flat(image.size(), QImage::Format_RGB32);
        flat.fill(Qt::white);
        QPainter painter(&flat);
        painter.drawImage(0, 0, image);
        painter.end();
        image = flat;
    }
    // Brings indexed and other formats to 32 bits a pixel, which the QRgb access below depends on.
    image = image.convertToFormat(QImage::Format_RGB32);
    const int w = image.width(), h = image.height();
    // Rows are padded to a multiple of 4 bytes: 5 pixels take 15 bytes and are stored in 16.
    const int stride = (w * 3 + 3) & ~3;
    constexpr int kPlanes = 1, kBitsPerPixel = 24;
    constexpr uint32_t kPixelsPerMetre = 3780;  // 96 dots an inch
    Put32(p, dib::kInfoHeaderSize);
    Put32(p, static_cast<uint32_t>(w));
    Put32(p, static_cast<uint32_t>(h));
    Put16(p, kPlanes);
    Put16(p, kBitsPerPixel);
    Put32(p, dib::Rgb);
    Put32(p, static_cast<uint32_t>(stride * h));
    Put32(p, kPixelsPerMetre);
    Put32(p, kPixelsPerMetre);
    Put32(p, 0);  // colours used: all that the depth has
    Put32(p, 0);  // colours important: all
    // A positive height in the header means that the bottom row comes first. Pixels are stored
    // blue, green, red, and the padding keeps the zeros the row was filled with.
    for (int y = h - 1; y >= 0; --y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        QByteArray row(stride, '\0');
        for (int x = 0; x < w; ++x) {
            row[x * 3] = static_cast<char>(qBlue(line[x]));
            row[x * 3 + 1] = static_cast<char>(qGreen(line[x]));
            row[x * 3 + 2] = static_cast<char>(qRed(line[x]));
        }
        p += row;
    }
}

// The brush, the null pen and both modes have to be set before the polygons, because a record is
// drawn with what is selected when it is played.
void WmfWriterSink::FillPath(const QPainterPath& path, const SinkBrush& brush) {
    if (brush.rop == SinkRop::Nop) return;
    SelectBrush(brush);
    UseNullPen();
    SetRop2(brush.rop);
    SetPolyFill(path.fillRule());
    PolyPolygon(path.toSubpathPolygons());
}

// color is the one to spread over if surface is set, else the border to stop at. The paint comes
// from the brush.
void WmfWriterSink::FloodFill(QPointF point, const QColor& color, bool surface,
                              const SinkBrush& brush) {
    if (brush.rop == SinkRop::Nop) return;
    SelectBrush(brush);
    QByteArray p;
    Put16(p, surface ? floodfill::Surface : floodfill::Border);
    PutColor(p, color);
    Put16(p, Y(point.y()));
    Put16(p, X(point.x()));
    Record(wmr::ExtFloodFill, p);
}

void WmfWriterSink::SelectBrush(const SinkBrush& brush) {
    QByteArray b;
    switch (brush.kind) {
        case SinkBrush::Kind::Solid:
        case SinkBrush::Kind::Gradient:  // a WMF has no gradients: the middle colour stands in
            Put16(b, GdiBrush::Solid);
            PutColor(b, brush.color);
            Put16(b, 0);
            break;
        case SinkBrush::Kind::Hatch: {
            // Horizontal also serves patterns that have no case below.
            uint32_t hatch = gdiobj::Horizontal;
            switch (brush.hatch) {
                case Qt::VerPattern:
                    hatch = gdiobj::Vertical;
                    break;
                case Qt::FDiagPattern:
                    hatch = gdiobj::FDiagonal;
                    break;
                case Qt::BDiagPattern:
                    hatch = gdiobj::BDiagonal;
                    break;
                case Qt::CrossPattern:
                    hatch = gdiobj::Cross;
                    break;
                case Qt::DiagCrossPattern:
                    hatch = gdiobj::DiagCross;
                    break;
                default:
                    break;
            }
            Put16(b, GdiBrush::Hatched);
            PutColor(b, brush.color);
            Put16(b, static_cast<int>(hatch));
            // The gaps between the hatch lines take the background mode and colour, which are not
            // part of the brush record.
            SetBk(brush.opaqueBackground, brush.background);
            break;
        }
        case SinkBrush::Kind::Pattern: {
            const QImage& img = brush.pattern;
            // A missing pattern, or one of more than 65536 pixels, falls back to the plain colour:
            // 256 by 256 is still written, 300 by 300 is not.
            if (img.isNull() || img.width() * img.height() > 256 * 256) {
                Put16(b, GdiBrush::Solid);
                PutColor(b, brush.color);
                Put16(b, 0);
                break;
            }
            // This marker makes UseBrush pick the pattern record. The bitmap is part of the key,
            // so an unchanged pattern is not written twice.
            b = "DIB";
            Put16(b, GdiBrush::DibPattern);
            Put16(b, gdiobj::DibRgbColors);
            WriteDib(b, img);
            break;
        }
    }
    UseBrush(b);
}

// Writes each subpath as open polylines with the nearest pen style. The style, the cap and the
// join share one word.
void WmfWriterSink::StrokePath(const QPainterPath& path, const SinkPen& pen) {
    if (pen.rop == SinkRop::Nop) return;
    uint32_t style = gdiobj::Solid;
    if (pen.style == Qt::DashLine) style = gdiobj::Dash;
    if (pen.style == Qt::DotLine) style = gdiobj::Dot;
    if (pen.style == Qt::DashDotLine) style = gdiobj::DashDot;
    if (pen.style == Qt::DashDotDotLine) style = gdiobj::DashDotDot;
    // Custom dashes are matched by the number of entries, which alternate between dash and gap.
    // With a single pair the proportion decides: 4, 2 is a dash because 4 > 3, while 1, 2 is a
    // dot. Fewer than two entries stay solid.
    if (pen.style == Qt::CustomDashLine) {
        const auto& d = pen.dashes;
        if (d.size() >= 6)
            style = gdiobj::DashDotDot;
        else if (d.size() >= 4)
            style = gdiobj::DashDot;
        else if (d.size() >= 2)
            style = d[0] > 1.5 * d[1] || d[0] >= 3 ? gdiobj::Dash : gdiobj::Dot;
    }
    if (pen.cap == Qt::SquareCap) style |= gdiobj::EndCapSquare;
    if (pen.cap == Qt::FlatCap) style |= gdiobj::EndCapFlat;
    if (pen.join == Qt::BevelJoin) style |= gdiobj::JoinBevel;
    if (pen.join == Qt::MiterJoin) style |= gdiobj::JoinMiter;
    QByteArray p;
    Put16(p, static_cast<int>(style));
    Put16(p, std::max<int>(0, Len(pen.width)));
    Put16(p, 0);
    PutColor(p, pen.color);
    UsePen(p);
    UseNullBrush();
    SetRop2(pen.rop);
    for (const QPolygonF& poly : path.toSubpathPolygons()) {
        if (poly.size() < 2) continue;
        // Consecutive pieces share a point, so the line has no break: 20000 points become 0 to
        // 15999 and 15999 to 19999. The test on start + 1 prevents a last piece of one point when
        // the line ends exactly at a piece's end.
        for (qsizetype start = 0; start + 1 < poly.size(); start += 15999) {
            const qsizetype end = std::min(poly.size(), start + 16000);
            QByteArray r;
            Put16(r, static_cast<int>(end - start));
            for (qsizetype i = start; i < end; ++i) {
                Put16(r, X(poly[i].x()));
                Put16(r, Y(poly[i].y()));
            }
            Record(wmr::Polyline, r);
        }
    }
}

void WmfWriterSink::DrawText(const SinkText& t) {
    int charset = t.charset;
    QVector<int> bytesPerChar;
    const QByteArray bytes = EncodeText(t.text, charset, bytesPerChar, SymbolFaceOf(t.face));
    // The text is encoded first because the charset found goes into the font below. Empty text, or
    // more than 32000 bytes, writes nothing.
    if (bytes.isEmpty() || bytes.size() > 32000) return;

    QByteArray f;
    // A negative height asks for the size of the characters and not of the whole line cell. It is
    // at least 1, as 0 would mean a default size.
    Put16(f, -std::max<int>(1, Len(t.pixelHeight)));
    // Width 0 leaves the font's own proportions; only a horizontal scale more than 1% off sets an
    // average width.
    int width = 0;
    if (std::abs(t.xScale - 1) > 0.01)
        width = Len(AverageCharWidth(t.face, t.font, t.pixelHeight) * t.xScale);
    Put16(f, width);
    // Angles are in tenths of a degree: 370.5 wraps to 10.5 and gives 105. Both the line and its
    // characters take it.
    const int angle = static_cast<int>(std::lround(std::fmod(t.angle, 360.0) * 10));
    Put16(f, angle);
    Put16(f, angle);
    Put16(f, t.font.weight());
    f.append(static_cast<char>(t.font.italic()));
    f.append(static_cast<char>(t.font.underline()));
    f.append(static_cast<char>(t.font.strikeOut()));
    f.append(static_cast<char>(charset));
    f.append(QByteArray(4, '\0'));
    QString faceName = t.face.isEmpty() ? t.font.families().value(0) : t.face;
    // The name has its own charset variable, so that a fallback for the name does not alter the
    // one of the text.
    int faceCharset = charset;
    QVector<int> unused;
    // At most 31 bytes, which leaves room for a closing NUL in the field of 32.
    QByteArray face = EncodeText(faceName, faceCharset, unused).left(31);
    face.append(QByteArray(32 - face.size(), '\0'));
    f += face;
    UseFont(f);

    const uint32_t h = t.hAlign == 1 ? textopt::kRight : t.hAlign == 2 ? textopt::kCenter : 0;
    const uint32_t v = t.vAlign == 1 ? textopt::kBottom : t.vAlign == 2 ? textopt::kBaseline : 0;
    SetTextAlign(static_cast<uint16_t>(h | v));
    SetTextColor(t.color);
    SetBk(t.opaqueBackground, t.background);
    SetRop2(SinkRop::Copy);

    QByteArray p;
    Put16(p, Y(t.origin.y()));
    Put16(p, X(t.origin.x()));
    // Counts bytes, not characters. The options word after it is 0, so no rectangle follows.
    Put16(p, static_cast<int>(bytes.size()));
    Put16(p, 0);
    p += bytes;
    if (bytes.size() & 1) p.append('\0');
    // Writes a word for each byte of the text: the first byte of a character carries its advance
    // and the others 0. A 2-byte character 12 pixels wide at 20 units a pixel gives 240, 0. For a
    // surrogate pair the advances of both halves are added.
    if (!t.advances.isEmpty()) {
        for (qsizetype i = 0; i < bytesPerChar.size(); ++i) {
            const int n = bytesPerChar[i];
            if (n == 0) continue;
            double adv = i < t.advances.size() ? t.advances[i] : 0;
            if (i + 1 < bytesPerChar.size() && bytesPerChar[i + 1] == 0 &&
                i + 1 < t.advances.size())
                adv += t.advances[i + 1];
            Put16(p, Len(adv));
            for (int k = 1; k < n; ++k) Put16(p, 0);
        }
    }
    Record(wmr::ExtTextOut, p);
}

// target gives three corners: the origin, the one along the width and the one along the height.
// The source is cropped here, to whole pixels, so the record can name the entire stored bitmap as
// its source.
void WmfWriterSink::DrawImage(const QImage& image, const QRectF& source, const QPolygonF& target,
                              SinkRop rop) {
    if (image.isNull() || target.size() < 3 || rop == SinkRop::Nop) return;
    QImage part = image.copy(source.toAlignedRect());
    if (part.isNull()) return;
    constexpr int kMaxSide = 4096;
    // Limits each side to 4096 pixels. The target is unaffected; playing the record stretches the
    // smaller bitmap over the same area.
    if (part.width() > kMaxSide || part.height() > kMaxSide)
        part = part.scaled(kMaxSide, kMaxSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    const bool axisAligned = std::abs(target[1].y() - target[0].y()) < 1e-6 &&
                             std::abs(target[2].x() - target[0].x()) < 1e-6;
    int16_t x, y, w, h;
    if (axisAligned) {
        x = X(target[0].x());
        y = Y(target[0].y());
        // The size is the difference of two rounded edges, not a rounded length, so images that
        // share an edge also share it in the file. A mirrored target gives a negative size.
        w = static_cast<int16_t>(X(target[1].x()) - x);
        h = static_cast<int16_t>(Y(target[2].y()) - y);
    } else {
        // A rotated or sheared bitmap: its bounds are the nearest a WMF can draw.
        const QRectF b =
            QPolygonF{target[0], target[1], target[2], target[1] + target[2] - target[0]}
                .boundingRect();
        // The fourth corner follows from the other three, and the upright rectangle around them is
        // used.
        x = X(b.left());
        y = Y(b.top());
        w = static_cast<int16_t>(X(b.right()) - x);
        h = static_cast<int16_t>(Y(b.bottom()) - y);
    }
    QByteArray p;
    // The order matches the StretchDib case of PlayBitmapRecord: operation, usage, source size and
    // position, target size and position, then the bitmap.
    Put32(p, RopCode(rop));
    Put16(p, 0);
    Put16(p, part.height());
    Put16(p, part.width());
    Put16(p, 0);
    Put16(p, 0);
    Put16(p, h);
    Put16(p, w);
    Put16(p, y);
    Put16(p, x);
    WriteDib(p, part);
    Record(wmr::StretchDib, p);
}

void WmfWriterSink::End() {
    // Once out_ is filled, another call changes nothing.
    if (!out_.isEmpty()) return;
    // Restoring must come before the objects are deleted, because SetClip selects them again.
    if (clipSaved_) SetClip(nullptr);
    for (int i = 0; i < kObjectSlots; ++i) {
        QByteArray p;
        Put16(p, i);
        Record(wmr::DeleteObject, p);
    }
    Record(wmr::Eof, QByteArray());
    QByteArray head;
    // The placeable header as words: the key, an unused handle, the bounds from 0, 0 to the
    // logical size, the units per inch and two reserved words. With the checksum it takes 22
    // bytes, the offset WmfReader uses.
    const uint16_t words[10] = {static_cast<uint16_t>(wmr::kPlaceableKey & 0xffff),
                                static_cast<uint16_t>(wmr::kPlaceableKey >> 16),
                                0,
                                0,
                                0,
                                static_cast<uint16_t>(logicalWidth_),
                                static_cast<uint16_t>(logicalHeight_),
                                static_cast<uint16_t>(inch_),
                                0,
                                0};
    // The checksum is the exclusive or of the ten words before it.
    uint16_t checksum = 0;
    for (uint16_t v : words) {
        checksum ^= v;
        Put16(head, v);
    }
    Put16(head, checksum);
    Put16(head, wmr::MemoryMetafile);
    Put16(head, wmr::kHeaderWords);
    Put16(head, wmr::MetaVersion300);
    // The size is in words and leaves out the placeable header: 200 bytes of records give 9 + 100
    // = 109.
    Put32(head, static_cast<uint32_t>(wmr::kHeaderWords + records_.size() / 2));
    Put16(head, kObjectSlots);
    Put32(head, maxRecord_);
    Put16(head, 0);
    out_ = head + records_;
}

// Plays the metafile into a sink of the given natural size. End has to run before the bytes are
// taken, since it builds the headers.
QByteArray ConvertToPlaceableWmf(const TMetafile& metafile, QSize natural) {
    WmfWriterSink sink(natural);
    metafile.Play(sink);
    sink.End();
    return sink.Bytes();
}
