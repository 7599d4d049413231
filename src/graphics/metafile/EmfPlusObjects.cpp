/*
 * Turns the stored bodies of EMF+ objects into the Plus structs. Helpers that take the reader by
 * reference move the caller's position past what they read, so the order of calls is the data
 * layout; parsers of whole objects take a reader by value and keep their own position. Objects
 * nest: a pen ends in a brush and may hold caps, a brush may hold a path or an image, a region
 * holds paths. A nested object either has its size before it, by which the outer parser skips, or
 * takes the rest of the data. List counts are compared with the bytes left before the lists are
 * read.
 */
#include "EmfPlusObjects.h"

#include <algorithm>
#include <cmath>

#include "../CheckedMath.h"
#include "../Exception.h"
#include "EmbeddedPicture.h"
#include "EmfPlusRecordType.h"
#include "WmfRecordType.h"

namespace emfplus {

namespace {

// Brush data flags.
constexpr uint32_t kBrushPath = 0x01, kBrushTransform = 0x02, kBrushPresetColors = 0x04,
                   kBrushBlendFactorsH = 0x08, kBrushBlendFactorsV = 0x10, kBrushFocusScales = 0x40;
// Pen data flags, in the order their data follows.
constexpr uint32_t kPenTransform = 0x0001, kPenStartCap = 0x0002, kPenEndCap = 0x0004,
                   kPenJoin = 0x0008, kPenMiterLimit = 0x0010, kPenLineStyle = 0x0020,
                   kPenDashedLineCap = 0x0040, kPenDashOffset = 0x0080, kPenDashedLine = 0x0100,
                   kPenAlignment = 0x0200, kPenCompoundLine = 0x0400, kPenCustomStartCap = 0x0800,
                   kPenCustomEndCap = 0x1000;
// Custom line cap kinds and their data flags.
constexpr uint32_t kCapDefault = 0, kCapAdjustableArrow = 1, kCapFillPath = 0x1, kCapLinePath = 0x2;
// A cap larger than this many pen widths is taken as this large.
constexpr double kMaxCapScale = 100;
// Path point flags.
constexpr uint32_t kPathRelative = 0x0800, kPathRle = 0x1000, kPathCompressed = 0x4000;
// Path point types: the low nibble is the kind, the high one flags.
constexpr uint8_t kPointStart = 0, kPointLine = 1, kPointBezier = 3, kPointClose = 0x80;
// Region node types.
constexpr uint32_t kNodeAnd = 1, kNodeUnion = 2, kNodeXor = 3, kNodeExclude = 4,
                   kNodeComplement = 5, kNodeRect = 0x10000000, kNodePath = 0x10000001,
                   kNodeEmpty = 0x10000002, kNodeInfinite = 0x10000003;
// Region trees deeper than this are refused: each level is a boolean operation on paths.
constexpr int kMaxRegionDepth = 32;
// Counted over the whole tree, since the depth limit alone would still let a full binary tree grow
// to billions of nodes.
constexpr int kMaxRegionNodes = 256;
// Bitmap pixel formats, and the flag bit of the indexed ones.
constexpr uint32_t kFormatIndexed = 0x00010000;
// The second lowest byte of a format is its bits per pixel, which ReadPixels extracts: 0x00021808
// holds 0x18, so 24 bits.
constexpr uint32_t kFormat1bppIndexed = 0x00030101, kFormat4bppIndexed = 0x00030402,
                   kFormat8bppIndexed = 0x00030803, kFormat16bppRgb555 = 0x00021005,
                   kFormat16bppRgb565 = 0x00021006, kFormat16bppArgb1555 = 0x00061007,
                   kFormat24bppRgb = 0x00021808, kFormat32bppRgb = 0x00022009,
                   kFormat32bppArgb = 0x0026200a, kFormat32bppPargb = 0x000e200b;

// NaN, infinities and magnitudes from 1e9 up become 0. The clamps in the parsers depend on this,
// because std::clamp would hand a NaN back unchanged.
double Finite(float v) {
    return std::isfinite(v) && std::abs(v) < 1e9 ? v : 0.0;
}

// x is read in a statement of its own because C++ does not fix the order in which function
// arguments are evaluated; two reads in one call could swap the coordinates.
QPointF ReadPointF(ByteReader& r) {
    const double x = Finite(r.F32());
    return QPointF(x, Finite(r.F32()));
}

// A coordinate of a relative point: 7 bits in one byte, or 15 bits in two.
int ReadPackedInteger(ByteReader& r) {
    // The top bit of the first byte tells the length: clear for one byte, set for two.
    const uint8_t first = r.U8();
    // Seven bits in two's complement: 0x05 is 5, and 0x7f has bit 6 set, so it is 127 - 128 = -1.
    if (!(first & 0x80)) return (first & 0x40) ? static_cast<int>(first) - 0x80 : first;
    const int v = ((first & 0x7f) << 8) | r.U8();
    // Fifteen bits, high part first, with bit 14 as the sign: the bytes 0xff 0xfe give 0x7ffe, and
    // 0x7ffe - 0x8000 = -2.
    return (v & 0x4000) ? v - 0x8000 : v;
}

// The positions are stored together ahead of the colours, so they are collected first and paired
// with the colours in a second pass.
QVector<std::pair<double, QColor>> ReadBlendColors(ByteReader& r) {
    const uint32_t count = r.U32();
    // An entry takes eight bytes, a float and a colour. Dividing the bytes left, rather than
    // multiplying count, avoids a 32-bit overflow for huge counts.
    if (count > r.Remaining() / 8) throw EInvalidGraphic("blend colours beyond the object");
    QVector<double> positions;
    for (uint32_t i = 0; i < count; ++i) positions.append(std::clamp(Finite(r.F32()), 0.0, 1.0));
    QVector<std::pair<double, QColor>> stops;
    for (uint32_t i = 0; i < count; ++i) stops.append({positions[i], ReadArgb(r)});
    return stops;
}

// Blend factors: how far from the first colour towards the second, at each position.
QVector<std::pair<double, QColor>> ReadBlendFactors(ByteReader& r, const QColor& from,
                                                    const QColor& to) {
    const uint32_t count = r.U32();
    if (count > r.Remaining() / 8) throw EInvalidGraphic("blend factors beyond the object");
    QVector<double> positions;
    for (uint32_t i = 0; i < count; ++i) positions.append(std::clamp(Finite(r.F32()), 0.0, 1.0));
    QVector<std::pair<double, QColor>> stops;
    for (uint32_t i = 0; i < count; ++i) {
        const double f = std::clamp(Finite(r.F32()), 0.0, 1.0);
        // A factor of 0 gives from and 1 gives to; 0.25 between a red of 0 and of 1 gives 0.25.
        // The caller sets the direction: ReadBrush passes the two colours in opposite order for
        // linear and path gradients.
        auto mix = [f](double a, double b) { return a + (b - a) * f; };
        stops.append(
            {positions[i],
             QColor::fromRgbF(mix(from.redF(), to.redF()), mix(from.greenF(), to.greenF()),
                              mix(from.blueF(), to.blueF()), mix(from.alphaF(), to.alphaF()))});
    }
    return stops;
}

// Converts uncompressed rows, the top one first, to a 32-bit image. The layout is checked in full
// before the pixel loop, which then indexes the source without further tests. width and height
// must be positive, which ReadImage makes sure of.
QImage ReadPixels(ByteReader& r, int width, int height, int stride, uint32_t format) {
    QVector<QRgb> palette;
    if (format & kFormatIndexed) {  // a palette comes first
        // This word is stepped over; the next one is the number of palette entries.
        r.U32();
        const uint32_t count = r.U32();
        if (count > 256 || count > r.Remaining() / 4) throw EInvalidGraphic("bad palette");
        for (uint32_t i = 0; i < count; ++i) palette.append(ReadArgb(r).rgba());
    }
    const int bits = static_cast<int>((format >> 8) & 0xff);
    if (bits == 0 || bits > 64) throw EInvalidGraphic("bad pixel format");
    // Bits are rounded up to whole bytes: five pixels of 4 bits are 20 bits, and (20 + 7) / 8 = 3
    // bytes. A stride below this would make the loop read beyond its row.
    const size_t rowBytes =
        (CheckedMul<size_t>(static_cast<size_t>(width), static_cast<size_t>(bits)) + 7) / 8;
    if (stride < 0 || static_cast<size_t>(stride) < rowBytes)
        throw EInvalidGraphic("bad bitmap stride");
    // Dividing avoids computing height * stride before it is known to fit, and max keeps the
    // divisor from being zero. Once this passes, the product taken below is within the bytes left.
    if (static_cast<size_t>(height) > r.Remaining() / static_cast<size_t>(std::max(stride, 1)))
        throw EInvalidGraphic("pixels beyond the object");
    const bool alpha =
        format == kFormat32bppArgb || format == kFormat32bppPargb || format == kFormat16bppArgb1555;
    QImage img(width, height, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    if (img.isNull()) throw EInvalidGraphic("out of memory");
    const uint8_t* base = r.Bytes(static_cast<size_t>(height) * static_cast<size_t>(stride));
    for (int y = 0; y < height; ++y) {
        const uint8_t* s = base + static_cast<size_t>(y) * static_cast<size_t>(stride);
        QRgb* d = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < width; ++x) {
            QRgb c = 0xff000000;
            switch (format) {
                case kFormat1bppIndexed:
                case kFormat4bppIndexed:
                case kFormat8bppIndexed: {
                    // per is the number of pixels in a byte, the leftmost in the highest bits.
                    // With 4 bits, x = 3 falls in byte 1 with a shift of (2 - 1 - 1) * 4 = 0, the
                    // low nibble.
                    const int per = 8 / bits;
                    const int v = (s[x / per] >> ((per - 1 - x % per) * bits)) & ((1 << bits) - 1);
                    // An index beyond the palette is shown as the grey of that value. The alpha of
                    // palette colours is then forced to opaque, since indexed formats are stored
                    // in an RGB32 image.
                    c = v < palette.size() ? palette[v] : qRgb(v, v, v);
                    c |= 0xff000000;
                    break;
                }
                case kFormat16bppRgb555:
                case kFormat16bppArgb1555: {
                    // Five-bit channels are stretched to the full range: 31 becomes 255, and 16
                    // becomes 16 * 255 / 31 = 131. In the 1555 format the top bit chooses between
                    // opaque and fully transparent.
                    const int v = s[2 * x] | (s[2 * x + 1] << 8);
                    c = qRgba(((v >> 10) & 31) * 255 / 31, ((v >> 5) & 31) * 255 / 31,
                              (v & 31) * 255 / 31,
                              format == kFormat16bppRgb555 || (v & 0x8000) ? 255 : 0);
                    break;
                }
                case kFormat16bppRgb565: {
                    // Green has six bits here, so it is scaled by 63 where red and blue use 31.
                    const int v = s[2 * x] | (s[2 * x + 1] << 8);
                    c = qRgb(((v >> 11) & 31) * 255 / 31, ((v >> 5) & 63) * 255 / 63,
                             (v & 31) * 255 / 31);
                    break;
                }
                case kFormat24bppRgb:
                    c = qRgb(s[3 * x + 2], s[3 * x + 1], s[3 * x]);
                    break;
                case kFormat32bppRgb:
                    c = qRgb(s[4 * x + 2], s[4 * x + 1], s[4 * x]);
                    break;
                case kFormat32bppArgb:
                    c = qRgba(s[4 * x + 2], s[4 * x + 1], s[4 * x], s[4 * x + 3]);
                    break;
                case kFormat32bppPargb: {
                    // Colours come multiplied by alpha, while the ARGB32 image holds them plain,
                    // so they are divided out: 64 at alpha 128 becomes 64 * 255 / 128 = 127. min
                    // holds a channel larger than its alpha at 255, and alpha 0 gives black
                    // instead of a division by zero.
                    const int a = s[4 * x + 3];
                    auto un = [a](int v) { return a ? std::min(255, v * 255 / a) : 0; };
                    c = qRgba(un(s[4 * x + 2]), un(s[4 * x + 1]), un(s[4 * x]), a);
                    break;
                }
                // A format with a plausible bit count but no case here passes the checks above and
                // is refused at the first pixel.
                default:
                    throw EInvalidGraphic("unknown pixel format");
            }
            d[x] = c;
        }
    }
    return img;
}

// Reads a node and, for an operation, its two operands, which follow it in the data one after the
// other. depth grows along a branch, while nodes is shared by the whole tree through the
// reference.
PlusRegion ReadRegionNode(ByteReader& r, int depth, int& nodes) {
    if (depth > kMaxRegionDepth || ++nodes > kMaxRegionNodes)
        throw EInvalidGraphic("region too deep");
    const uint32_t type = r.U32();
    PlusRegion out;
    switch (type) {
        case kNodeRect: {
            // A rectangle stored with a negative width or height is turned into the same area with
            // positive ones.
            out.path.addRect(ReadRectF(r).normalized());
            return out;
        }
        case kNodePath: {
            const uint32_t size = r.U32();
            // The path is parsed in a reader limited to its own size. The skip then lands on the
            // next node even if the path leaves bytes unread.
            out.path = ReadPath(r.Sub(r.Pos(), size));
            r.Skip(size);
            return out;
        }
        case kNodeEmpty:
            return out;
        case kNodeInfinite:
            out.infinite = true;
            return out;
        case kNodeAnd:
        case kNodeUnion:
        case kNodeXor:
        case kNodeExclude:
        case kNodeComplement:
            break;
        default:
            throw EInvalidGraphic("unknown region node");
    }
    // The left operand is stored first, and the two reads must stay in this order: exclude and
    // complement give different results when the operands are swapped.
    const PlusRegion a = ReadRegionNode(r, depth + 1, nodes);
    const PlusRegion b = ReadRegionNode(r, depth + 1, nodes);
    // Everything, as a path: far beyond any drawing this region will clip.
    QPainterPath all;
    all.addRect(QRectF(-1e7, -1e7, 2e7, 2e7));
    const QPainterPath pa = a.infinite ? all : a.path, pb = b.infinite ? all : b.path;
    switch (type) {
        case kNodeAnd:
            // The flag is worked out apart from the paths, so a result that covers everything
            // stays infinite instead of shrinking to the large square.
            out.infinite = a.infinite && b.infinite;
            if (!out.infinite) out.path = pa.intersected(pb);
            break;
        case kNodeUnion:
            out.infinite = a.infinite || b.infinite;
            if (!out.infinite) out.path = pa.united(pb);
            break;
        // From here on the result is a plain path even when an operand is infinite: everything
        // except a rectangle becomes the large square with a hole in it.
        case kNodeXor:
            out.path = pa.united(pb).subtracted(pa.intersected(pb));
            break;
        case kNodeExclude:
            out.path = pa.subtracted(pb);
            break;
        // What remains is the complement, the second operand without the first; other types have
        // returned or thrown in the first switch.
        default:
            out.path = pb.subtracted(pa);
            break;
    }
    return out;
}

}  // namespace

// The bytes run blue, green, red, alpha, which is a little-endian 0xAARRGGBB: 00 80 ff ff is an
// opaque orange with red 255, green 128 and blue 0. The declarators are evaluated from left to
// right, so the reads keep that order.
QColor ReadArgb(ByteReader& r) {
    const uint8_t b = r.U8(), g = r.U8(), red = r.U8(), a = r.U8();
    return QColor(red, g, b, a);
}

QRectF ReadRectF(ByteReader& r) {
    const double x = Finite(r.F32()), y = Finite(r.F32());
    const double w = Finite(r.F32()), h = Finite(r.F32());
    return QRectF(x, y, w, h);
}

// Takes 8 bytes when compressed and 16 otherwise, so a wrong flag would also misplace whatever the
// caller reads next.
QRectF ReadRect(ByteReader& r, bool compressed) {
    if (!compressed) return ReadRectF(r);
    const int16_t x = r.I16(), y = r.I16(), w = r.I16(), h = r.I16();
    return QRectF(x, y, w, h);
}

// The six values are stored in the order that QTransform's affine constructor takes them, with the
// translation last.
QTransform ReadMatrix(ByteReader& r) {
    double m[6];
    for (double& v : m) v = Finite(r.F32());
    return QTransform(m[0], m[1], m[2], m[3], m[4], m[5]);
}

QPolygonF ReadPoints(ByteReader& r, uint32_t count, bool compressed, bool relative) {
    // The fewest bytes a point can take: two packed one-byte offsets, two 16-bit integers or two
    // floats. relative wins when both flags are set, as it does in the loop.
    const size_t smallest = relative ? 2 : compressed ? 4 : 8;
    // This also bounds the reserve below, so a false count cannot ask for more memory than the
    // data justifies.
    if (count > r.Remaining() / smallest) throw EInvalidGraphic("points beyond the record");
    QPolygonF points;
    points.reserve(static_cast<qsizetype>(count));
    // Relative points add up, the first counting from the origin: the offsets (5, 0) and (3, -2)
    // give the points (5, 0) and (8, -2).
    QPointF at(0, 0);
    for (uint32_t i = 0; i < count; ++i) {
        if (relative) {
            const int dx = ReadPackedInteger(r);
            at += QPointF(dx, ReadPackedInteger(r));
            points.append(at);
        } else if (compressed) {
            const int16_t x = r.I16();
            points.append(QPointF(x, r.I16()));
        } else {
            points.append(ReadPointF(r));
        }
    }
    return points;
}

// The type decides the layout of the rest. Where there are flags, the optional parts follow in a
// fixed order, the transform ahead of the blend, so a part that is present has to be read before
// the next can be found.
PlusBrush ReadBrush(ByteReader r) {
    r.U32();  // version
    const uint32_t type = r.U32();
    PlusBrush b;
    switch (type) {
        case BrushSolid:
            b.color = ReadArgb(r);
            return b;
        case BrushHatch:
            b.kind = PlusBrush::Kind::Hatch;
            b.hatch = r.U32();
            b.color = ReadArgb(r);
            b.back = ReadArgb(r);
            return b;
        case BrushTexture: {
            b.kind = PlusBrush::Kind::Texture;
            const uint32_t flags = r.U32();
            b.wrap = r.I32();
            if (flags & kBrushTransform) b.transform = ReadMatrix(r);
            // The image has no size before it and takes the rest of the object. Just its bitmap is
            // kept, so an embedded metafile, or no data at all, leaves the texture null.
            if (r.Remaining() > 0) b.texture = ReadImage(r.From(r.Pos())).bitmap;
            b.color = QColor(0x80, 0x80, 0x80);
            return b;
        }
        case BrushLinearGradient: {
            b.kind = PlusBrush::Kind::Linear;
            const uint32_t flags = r.U32();
            b.wrap = r.I32();
            b.rect = ReadRectF(r);
            b.color = ReadArgb(r);
            b.back = ReadArgb(r);
            // Two words without a use here, read to reach the optional parts behind them.
            r.U32();
            r.U32();
            if (flags & kBrushTransform) b.transform = ReadMatrix(r);
            // Preset colours take precedence over blend factors; with neither, stops stays empty
            // and color and back describe the gradient.
            if (flags & kBrushPresetColors)
                b.stops = ReadBlendColors(r);
            else if (flags & (kBrushBlendFactorsH | kBrushBlendFactorsV))
                b.stops = ReadBlendFactors(r, b.color, b.back);
            return b;
        }
        case BrushPathGradient: {
            b.kind = PlusBrush::Kind::Path;
            const uint32_t flags = r.U32();
            b.wrap = r.I32();
            b.color = ReadArgb(r);
            b.center = ReadPointF(r);
            const uint32_t surrounding = r.U32();
            if (surrounding > r.Remaining() / 4) throw EInvalidGraphic("colours beyond the brush");
            // One surrounding colour is kept, the first, but the others must be read too because
            // the boundary follows them. With none, back keeps its default white.
            for (uint32_t i = 0; i < surrounding; ++i) {
                const QColor c = ReadArgb(r);
                if (i == 0) b.back = c;
            }
            if (flags & kBrushPath) {
                const uint32_t size = r.U32();
                b.boundary = ReadPath(r.Sub(r.Pos(), size));
                r.Skip(size);
            } else {
                // Without the path flag the outline is a bare list of float points. addPolygon
                // leaves the figure open, so it is closed explicitly.
                const uint32_t count = r.U32();
                b.boundary.addPolygon(ReadPoints(r, count, false, false));
                b.boundary.closeSubpath();
            }
            if (flags & kBrushTransform) b.transform = ReadMatrix(r);
            // Positions count from the outline (0) to the centre (1); factors from the
            // surrounding colour to the centre colour.
            if (flags & kBrushPresetColors)
                b.stops = ReadBlendColors(r);
            else if (flags & (kBrushBlendFactorsH | kBrushBlendFactorsV))
                b.stops = ReadBlendFactors(r, b.back, b.color);
            (void)kBrushFocusScales;
            return b;
        }
        default:
            throw EInvalidGraphic("unknown brush");
    }
}

// The flags announce optional fields that follow one another without markers. Fields that PlusPen
// has no place for are still read, as skipping one would shift the fields after it; absent ones
// keep the defaults of PlusPen.
PlusPen ReadPen(ByteReader r) {
    r.U32();  // version
    r.U32();  // type
    PlusPen p;
    const uint32_t flags = r.U32();
    p.unit = r.U32();
    p.width = std::abs(Finite(r.F32()));
    // Read for its 24 bytes; the matrix itself is dropped.
    if (flags & kPenTransform) ReadMatrix(r);
    if (flags & kPenStartCap) p.startCap = r.I32();
    if (flags & kPenEndCap) p.endCap = r.I32();
    if (flags & kPenJoin) p.join = r.I32();
    // An unusable value arrives as 0 from Finite and so becomes the lower bound, 1.
    if (flags & kPenMiterLimit) p.miterLimit = std::clamp(Finite(r.F32()), 1.0, 1000.0);
    if (flags & kPenLineStyle) p.dashStyle = r.I32();
    if (flags & kPenDashedLineCap) r.I32();
    if (flags & kPenDashOffset) r.F32();
    if (flags & kPenDashedLine) {
        const uint32_t count = r.U32();
        if (count > r.Remaining() / 4) throw EInvalidGraphic("dashes beyond the pen");
        for (uint32_t i = 0; i < count; ++i) {
            // The lower bound keeps zero or unusable lengths from producing dashes without extent.
            // Past 64 entries the values are dropped but still read, so that the next field is
            // found.
            const double d = std::clamp(Finite(r.F32()), 0.01, 1e4);
            if (i < 64) p.dashes.append(d);
        }
    }
    if (flags & kPenAlignment) r.I32();
    if (flags & kPenCompoundLine) {
        const uint32_t count = r.U32();
        if (count > r.Remaining() / 4) throw EInvalidGraphic("compound line beyond the pen");
        // Increasing fractions in pairs; anything else draws the whole width.
        QVector<double> fractions;
        for (uint32_t i = 0; i < count; ++i) fractions.append(Finite(r.F32()));
        // The count is tested first, so front and back are not called on an empty list. The values
        // 0, 0.3, 0.7, 1 pass and give two bands; three values, or a falling pair, do not.
        const bool valid = count >= 2 && count % 2 == 0 && count <= 64 &&
                           std::is_sorted(fractions.begin(), fractions.end()) &&
                           fractions.front() >= 0 && fractions.back() <= 1;
        // One band across the whole width is a plain line.
        const bool whole = count == 2 && fractions.front() == 0 && fractions.back() == 1;
        if (valid && !whole) p.compound = fractions;
    }
    // A cap that cannot be read leaves the line's end plain.
    auto cap = [&r]() -> std::optional<PlusLineCap> {
        const uint32_t size = r.U32();
        const ByteReader data = r.Sub(r.Pos(), size);
        // The pen's reader moves past the cap before the cap is parsed, so a failure inside it
        // does not disturb the fields that follow. A size that does not fit is outside the try and
        // fails the whole pen.
        r.Skip(size);
        try {
            return ReadCustomLineCap(data);
        } catch (const EInvalidGraphic&) {
            return std::nullopt;
        }
    };
    if (flags & kPenCustomStartCap) p.customStart = cap();
    if (flags & kPenCustomEndCap) p.customEnd = cap();
    // The brush closes the pen object and takes the bytes that are left.
    p.brush = ReadBrush(r.From(r.Pos()));
    return p;
}

// Builds the cap's shapes in pen widths from either of two layouts, an arrow given by measures or
// stored paths, and then applies the cap's scale and size limit to both kinds alike.
PlusLineCap ReadCustomLineCap(ByteReader r) {
    r.U32();  // version
    const uint32_t type = r.U32();
    PlusLineCap cap;
    double scale = 1;
    if (type == kCapAdjustableArrow) {
        const double width = std::clamp(Finite(r.F32()), 0.0, kMaxCapScale);
        const double height = std::clamp(Finite(r.F32()), 0.0, kMaxCapScale);
        // The inset is held within the height, so the notch lies between the base and the tip.
        const double middle = std::clamp(Finite(r.F32()), 0.0, height);
        const bool filled = r.U32() != 0;
        r.Skip(16);  // the caps, join and miter limit of its outline
        scale = Finite(r.F32());
        // The tip at the line's end, the base behind it, notched by the middle inset.
        QPainterPath arrow;
        // With width 2, height 3 and inset 1, the corners are (-1, -3), (0, 0), (1, -3) and the
        // notch is at (0, -2).
        arrow.addPolygon(QPolygonF{QPointF(-width / 2, -height), QPointF(0, 0),
                                   QPointF(width / 2, -height), QPointF(0, middle - height)});
        arrow.closeSubpath();
        if (filled) {
            cap.fill = arrow;
            // The line stops at the notch, 2 pen widths short of its end in that example, so it
            // does not show beyond the filled tip. The outlined arrow leaves inset at 0.
            cap.inset = height - middle;
        } else {
            cap.outline = arrow;
        }
    } else if (type == kCapDefault) {
        const uint32_t flags = r.U32();
        r.U32();  // base cap
        cap.inset = std::clamp(Finite(r.F32()), 0.0, kMaxCapScale);
        r.Skip(16);  // the caps, join and miter limit of its outline
        scale = Finite(r.F32());
        r.Skip(16);  // hot spots
        auto path = [&r]() {
            const uint32_t size = r.U32();
            const QPainterPath p = ReadPath(r.Sub(r.Pos(), size));
            r.Skip(size);
            return p;
        };
        // The fill path is stored ahead of the line path, each with its own size before it, so the
        // order of these two calls matters.
        if (flags & kCapFillPath) cap.fill = path();
        if (flags & kCapLinePath) cap.outline = path();
    } else {
        throw EInvalidGraphic("unknown line cap");
    }
    // Zero and negative scales, and unusable ones that Finite made 0, count as 1. The inset is
    // scaled with the shapes below, so the line still ends where the cap expects it.
    if (!(scale > 0)) scale = 1;
    scale = std::min(scale, kMaxCapScale);
    const QTransform t = QTransform::fromScale(scale, scale);
    cap.fill = t.map(cap.fill);
    cap.outline = t.map(cap.outline);
    cap.inset *= scale;
    // Stored paths have coordinates of any size, so the scaled result is measured as well. The box
    // of the control points encloses the curves and needs no curve calculation. The limit is 10000
    // pen widths, which the largest arrow, 100 at scale 100, just meets.
    for (const QPainterPath* p : {&cap.fill, &cap.outline}) {
        const QRectF box = p->controlPointRect();
        if (std::max(box.width(), box.height()) > kMaxCapScale * kMaxCapScale)
            throw EInvalidGraphic("line cap too large");
    }
    return cap;
}

// Points and their types are stored as two separate lists, so both are read in full before the
// path is put together.
QPainterPath ReadPath(ByteReader r) {
    r.U32();  // version
    const uint32_t count = r.U32();
    const uint32_t flags = r.U32();
    const QPolygonF points =
        ReadPoints(r, count, flags & kPathCompressed, (flags & kPathRelative) != 0);
    QVector<uint8_t> types;
    types.reserve(points.size());
    while (static_cast<uint32_t>(types.size()) < count) {
        const uint8_t t = r.U8();
        if ((flags & kPathRle) && (t & 0x40)) {
            // A run: six bits of count, then the type.
            const int run = t & 0x3f;
            const uint8_t type = r.U8();
            // The run is cut at count, so that types ends up as long as points, which the loop
            // below relies on when it indexes both. The bytes 0x43 0x01 stand for three line
            // points; a run of zero adds nothing but still uses up its two bytes.
            for (int i = 0; i < run && static_cast<uint32_t>(types.size()) < count; ++i)
                types.append(type);
        } else {
            types.append(t);
        }
    }
    QPainterPath path;
    path.setFillRule(Qt::OddEvenFill);
    for (qsizetype i = 0; i < points.size(); ++i) {
        const uint8_t kind = types[i] & 0x0f;
        // The first point opens a figure whatever its type says, so that a line or curve has a
        // place to start from.
        if (kind == kPointStart || path.elementCount() == 0) {
            path.moveTo(points[i]);
        } else if (kind == kPointLine) {
            path.lineTo(points[i]);
        } else if (kind == kPointBezier && i + 2 < points.size()) {
            // A curve uses this point and the next two, control points first. When fewer than two
            // follow, the branch below draws straight lines instead.
            path.cubicTo(points[i], points[i + 1], points[i + 2]);
            i += 2;
        } else {
            path.lineTo(points[i]);
        }
        // After a curve, i stands at its end point, so the close flag is taken from there and not
        // from the control points.
        if (types[std::min(i, points.size() - 1)] & kPointClose) path.closeSubpath();
    }
    return path;
}

PlusRegion ReadRegion(ByteReader r) {
    r.U32();  // version
    // The stored count is not relied on; the tree shows its own end, and ReadRegionNode keeps its
    // own count.
    r.U32();  // node count
    int nodes = 0;
    return ReadRegionNode(r, 0, nodes);
}

// A bitmap is decoded at once, while a metafile is kept as bytes, with bitmap null and size unset.
PlusImage ReadImage(ByteReader r) {
    r.U32();  // version
    const uint32_t type = r.U32();
    PlusImage image;
    if (type == ImageDataTypeBitmap) {
        const int32_t width = r.I32(), height = r.I32(), stride = r.I32();
        const uint32_t format = r.U32();
        const uint32_t kind = r.U32();
        if (kind == BitmapDataTypeCompressed) {
            // The compressed stream carries its own dimensions, so the width, height, stride and
            // format read above are ignored, and the size is taken from the decoded image.
            image.bitmap = DecodeEmbeddedPicture(r.From(r.Pos()));
        } else {
            // Negative values must be stopped here, since ReadPixels casts both to size_t, where
            // they would become huge.
            if (width <= 0 || height <= 0) throw EInvalidGraphic("empty bitmap");
            CheckPictureSize(width, height);
            image.bitmap = ReadPixels(r, width, height, stride, format);
        }
        image.size = image.bitmap.size();
    } else if (type == ImageDataTypeMetafile) {
        const uint32_t kind = r.U32();  // the readers tell the kinds apart by content
        const uint32_t size = r.U32();
        const ByteReader data = r.Sub(r.Pos(), size);
        // The bytes are copied, so the metafile does not depend on the reader's buffer staying
        // alive.
        image.metafile = QByteArray(reinterpret_cast<const char*>(data.Data()),
                                    static_cast<qsizetype>(data.Size()));
        // GDI+ pads the 22-byte placeable header to 24 bytes: the metafile header then starts
        // two bytes late.
        constexpr int kPlaceableSize = 22;
        // A memory metafile's header: its type and its size in words, little-endian.
        auto headerAt = [&](int at) {
            // The length is tested first, so the four header bytes can be indexed.
            return image.metafile.size() >= at + 4 && image.metafile[at] == wmr::MemoryMetafile &&
                   image.metafile[at + 1] == 0 && image.metafile[at + 2] == wmr::kHeaderWords &&
                   image.metafile[at + 3] == 0;
        };
        // The two bytes go when no header is found at 22 and one is found at 24, which it then
        // leaves for 22. A metafile without padding stays as it is.
        if (kind == MetafileDataTypeWmfPlaceable && !headerAt(kPlaceableSize) &&
            headerAt(kPlaceableSize + 2))
            image.metafile.remove(kPlaceableSize, 2);
    } else {
        throw EInvalidGraphic("unknown image kind");
    }
    return image;
}

PlusFont ReadFont(ByteReader r) {
    r.U32();  // version
    PlusFont f;
    f.emSize = std::abs(Finite(r.F32()));
    f.unit = r.U32();
    f.style = r.U32();
    r.U32();
    const uint32_t length = r.U32();
    // The length counts 16-bit units, so two bytes each must be left.
    if (length > r.Remaining() / 2) throw EInvalidGraphic("family beyond the font");
    for (uint32_t i = 0; i < length; ++i) {
        const uint16_t c = r.U16();
        // A zero ends the name early, which drops any padding counted in the length.
        if (c == 0) break;
        f.family.append(QChar(c));
    }
    return f;
}

// Takes the leading fields up to the line alignment; reading stops there, and the caller's
// position is unaffected because the reader is a copy.
PlusStringFormat ReadStringFormat(ByteReader r) {
    r.U32();  // version
    PlusStringFormat f;
    f.flags = r.U32();
    r.U32();  // language
    f.align = r.U32();
    f.lineAlign = r.U32();
    return f;
}

PlusImageAttributes ReadImageAttributes(ByteReader r) {
    r.U32();  // version
    r.U32();
    PlusImageAttributes a;
    a.wrap = r.U32();
    // Modes beyond the known range are treated as clamp, so later code meets no unknown value.
    if (a.wrap > WrapModeClamp) a.wrap = WrapModeClamp;
    a.clamp = ReadArgb(r);
    return a;
}

}  // namespace emfplus
