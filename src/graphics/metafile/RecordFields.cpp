/*
 * Decodes colours, pens, brushes and font heads field by field from a byte reader. The order of
 * the reads is the stored layout, so even unused fields are read to leave the reader at the next
 * one.
 */
#include "RecordFields.h"

#include <cstdlib>

namespace {

int32_t ReadInt(ByteReader& r, bool wide) {
    return wide ? r.I32() : r.I16();
}

uint32_t ReadUnsigned(ByteReader& r, bool wide) {
    return wide ? r.U32() : r.U16();
}

}  // namespace

QColor ReadColorRef(ByteReader& r) {
    const uint8_t red = r.U8(), green = r.U8(), blue = r.U8();
    // The fourth byte carries no colour but belongs to the field.
    r.U8();
    return QColor(red, green, blue);
}

GdiPen ReadLogPen(ByteReader& r, bool wide) {
    GdiPen pen;
    pen.style = ReadUnsigned(r, wide);
    // Widened before abs, since the lowest 32-bit value has no positive counterpart in 32 bits.
    pen.width = std::abs(static_cast<int64_t>(ReadInt(r, wide)));
    ReadInt(r, wide);
    pen.color = ReadColorRef(r);
    return pen;
}

GdiBrush ReadLogBrush(ByteReader& r, bool wide) {
    GdiBrush brush;
    brush.style = ReadUnsigned(r, wide);
    brush.color = ReadColorRef(r);
    brush.hatch = ReadUnsigned(r, wide);
    if (brush.style > GdiBrush::Hatched) brush.style = GdiBrush::Solid;
    return brush;
}

GdiFont ReadLogFontHead(ByteReader& r, bool wide) {
    GdiFont f;
    f.height = ReadInt(r, wide);
    f.width = ReadInt(r, wide);
    f.escapement = ReadInt(r, wide);
    f.orientation = ReadInt(r, wide);
    f.weight = ReadInt(r, wide);
    f.italic = r.U8();
    f.underline = r.U8();
    f.strikeOut = r.U8();
    f.charset = r.U8();
    r.Skip(3);  // output precision, clip precision, quality
    f.pitchAndFamily = r.U8();
    return f;
}

QRectF FromBottom(const QImage& img, double x, double y, double w, double h) {
    // In an image 100 rows high, y 10 and h 20 give a top of 70.
    return QRectF(x, img.height() - y - h, w, h);
}
