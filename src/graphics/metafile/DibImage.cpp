/*
 * Turns Windows bitmaps into QImage pictures. DecodePackedDib works out where the colour table of
 * a contiguous bitmap ends and hands the two parts to DecodeDib. That reads the header first,
 * since its depth, masks and table offset steer the rest, then the palette, then run-length,
 * indexed or direct-colour rows. DecodeBitmap16 stands apart: it reads the older device-dependent
 * layout, which has no colour table. Uncompressed rows missing from the bits are left blank by
 * DecodeDib but refused by DecodeBitmap16.
 */
#include "DibImage.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "../CheckedMath.h"
#include "../Exception.h"
#include "../Limits.h"
#include "EmbeddedPicture.h"

using namespace dib;

namespace {

// Larger headers than any version has are not bitmap headers.
constexpr uint32_t kLargestHeaderSize = 1024;

// What follows a zero count in the run-length codings.
enum RleEscape : uint8_t {
    EndOfLine = 0,
    EndOfBitmap = 1,
    Delta = 2,
};

// Both header forms brought to one shape: after ReadHeader the height is positive and topDown
// holds its sign. The masks run red, green, blue, alpha.
struct DibHeader {
    uint32_t headerSize = 0;
    int64_t width = 0;
    // Wider than the file's field, so that negating -2147483648 cannot overflow.
    int64_t height = 0;
    bool topDown = false;
    uint16_t bpp = 0;
    uint32_t compression = 0;
    uint32_t colorsUsed = 0;
    uint32_t masks[4] = {0, 0, 0, 0};
    size_t paletteOffset = 0;
    int paletteEntrySize = 4;
};

DibHeader ReadHeader(ByteReader& r) {
    DibHeader h;
    h.headerSize = r.U32();
    if (h.headerSize == kCoreHeaderSize) {
        h.width = r.U16();
        h.height = r.I16();
        r.U16();
        h.bpp = r.U16();
        h.paletteEntrySize = 3;
        h.paletteOffset = kCoreHeaderSize;
    } else if (h.headerSize >= kInfoHeaderSize && h.headerSize <= kLargestHeaderSize) {
        h.width = r.I32();
        h.height = r.I32();
        r.U16();
        h.bpp = r.U16();
        h.compression = r.U32();
        r.Skip(12);
        h.colorsUsed = r.U32();
        r.U32();
        h.paletteOffset = h.headerSize;
        if (h.compression == BitFields || h.compression == AlphaBitFields) {
            if (h.headerSize >= kInfoHeaderWithMasks) {
                r.Seek(kInfoHeaderSize);
                // The fourth mask is read only when the header is long enough to hold it;
                // otherwise masks[3] stays 0 and the picture is opaque.
                for (int i = 0; i < (h.headerSize >= kInfoHeaderWithAlphaMask ? 4 : 3); ++i)
                    h.masks[i] = r.U32();
            } else {
                r.Seek(kInfoHeaderSize);
                for (int i = 0; i < 3; ++i) h.masks[i] = r.U32();
                // Here the masks follow the header instead of lying inside it, so the palette
                // starts after them.
                h.paletteOffset = kInfoHeaderWithMasks;
                if (h.compression == AlphaBitFields) {
                    h.masks[3] = r.U32();
                    h.paletteOffset = kInfoHeaderWithAlphaMask;
                }
            }
        }
    } else {
        throw EInvalidGraphic("unknown bitmap header");
    }
    if (h.height < 0) {
        h.topDown = true;
        h.height = -h.height;
    }
    if (h.width <= 0 || h.height <= 0) throw EInvalidGraphic("empty bitmap");
    CheckPictureSize(h.width, h.height);
    return h;
}

// Returns exactly 2^bpp colours for depths up to 8 and none for deeper ones, so that no index read
// from the bits falls outside the image's colour table.
QVector<QRgb> ReadPalette(const ByteReader& info, const DibHeader& h, bool paletteIndices) {
    QVector<QRgb> palette;
    if (h.bpp > 8) return palette;
    uint32_t count = h.colorsUsed ? h.colorsUsed : (1u << h.bpp);
    count = std::min<uint32_t>(count, 256);
    if (paletteIndices) {
        // Indices into a logical palette that is not kept: a grey ramp stands in.
        for (uint32_t i = 0; i < count; ++i) {
            // With 16 entries, index 1 gives 255 / 15 = 17 and index 15 gives 255. The test avoids
            // dividing by zero for a single entry.
            const int v = count > 1 ? static_cast<int>(i * 255 / (count - 1)) : 0;
            palette.append(qRgb(v, v, v));
        }
    } else {
        ByteReader p = info.From(std::min(h.paletteOffset, info.Size()));
        for (uint32_t i = 0; i < count && p.Has(static_cast<size_t>(h.paletteEntrySize)); ++i) {
            const uint8_t b = p.U8(), g = p.U8(), r = p.U8();
            if (h.paletteEntrySize == 4) p.U8();
            palette.append(qRgb(r, g, b));
        }
    }
    // Every index the depth can hold must name a colour.
    while (palette.size() < (1 << h.bpp)) palette.append(qRgb(0, 0, 0));
    palette.resize(1 << h.bpp);
    return palette;
}

int MaskShift(uint32_t mask) {
    // __builtin_ctz is undefined for zero, hence the test.
    return mask ? __builtin_ctz(mask) : 0;
}

// Scales one masked channel to 0..255: mask 0x3e0 and pixel 0x200 give v = 16 and max = 31, so 16
// * 255 / 31 = 131.
uint8_t MaskValue(uint32_t pixel, uint32_t mask) {
    if (!mask) return 0;
    const uint32_t v = (pixel & mask) >> MaskShift(mask);
    const uint32_t max = mask >> MaskShift(mask);
    return static_cast<uint8_t>(max ? v * 255 / max : 0);
}

// Run-length rows into one index per pixel, bottom-up.
void DecodeRle(ByteReader& r, const DibHeader& h, std::vector<uint8_t>& out) {
    const int64_t w = h.width, ht = h.height;
    int64_t x = 0, y = 0;
    // Pixels outside the picture are dropped, yet x still advances, so an overlong run stays in
    // step with the codes after it.
    auto put = [&](uint8_t v) {
        if (x < w && y < ht) out[static_cast<size_t>(y * w + x)] = v;
        ++x;
    };
    const bool four = h.compression == Rle4;
    while (r.Has(2) && y < ht) {
        const uint8_t n = r.U8(), v = r.U8();
        if (n > 0) {
            // A 4-bit run alternates the two nibbles, high first: count 5 with value 0x12 gives 1,
            // 2, 1, 2, 1.
            for (int i = 0; i < n; ++i) put(four ? ((i & 1) ? (v & 0xf) : (v >> 4)) : v);
        } else if (v == EndOfLine) {
            x = 0;
            ++y;
        } else if (v == EndOfBitmap) {
            break;
        } else if (v == Delta) {
            if (!r.Has(2)) break;
            // Moves right and up without drawing; the pixels passed over keep index 0.
            x += r.U8();
            y += r.U8();
        } else {
            // Any other value counts literal pixels: five take (5 + 1) / 2 = 3 bytes at 4 bits,
            // and 5 bytes at 8 bits.
            const size_t bytes = four ? (v + 1u) / 2 : v;
            if (!r.Has(bytes)) break;
            const uint8_t* d = r.Bytes(bytes);
            for (int i = 0; i < v; ++i)
                put(four ? ((i & 1) ? (d[i / 2] & 0xf) : (d[i / 2] >> 4)) : d[i]);
            // Literal runs are padded to an even length; left unread, the pad byte would be taken
            // for the next count.
            if (bytes & 1 && r.Has(1)) r.U8();
        }
    }
}

}  // namespace

QImage DecodeDib(ByteReader info, ByteReader bits, bool paletteIndices, bool keepAlpha) {
    DibHeader h = ReadHeader(info);
    const int w = static_cast<int>(h.width), ht = static_cast<int>(h.height);

    if (h.compression == Jpeg || h.compression == Png) return DecodeEmbeddedPicture(bits);

    const QVector<QRgb> palette = ReadPalette(info, h, paletteIndices);
    if (h.compression == Rle8 || h.compression == Rle4) {
        if ((h.compression == Rle8 && h.bpp != 8) || (h.compression == Rle4 && h.bpp != 4))
            throw EInvalidGraphic("bad run-length bitmap");
        std::vector<uint8_t> idx(
            CheckedMul<size_t>(static_cast<size_t>(w), static_cast<size_t>(ht)), 0);
        DecodeRle(bits, h, idx);
        QImage img(w, ht, QImage::Format_Indexed8);
        if (img.isNull()) throw EInvalidGraphic("out of memory");
        img.setColorTable(palette);
        // Decoded row 0 is the bottom of the picture, so it goes to scan line ht - 1. Rows are
        // copied singly because QImage pads its lines.
        for (int y = 0; y < ht; ++y)
            std::copy_n(idx.data() + static_cast<size_t>(y) * w, w, img.scanLine(ht - 1 - y));
        return img;
    }
    if (h.compression != Rgb && h.compression != BitFields && h.compression != AlphaBitFields)
        throw EInvalidGraphic("unknown bitmap compression");

    const uint16_t bpp = h.bpp;
    // This must come before the stride is used: a depth of 0 would give a stride of 0 and a
    // division by zero.
    if (bpp != 1 && bpp != 2 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32)
        throw EInvalidGraphic("unknown bitmap depth");
    // Rows are padded to 32 bits: 3 pixels at 24 bits make 72 bits, (72 + 31) / 32 = 3 words, 12
    // bytes.
    const size_t stride =
        CheckedMul<size_t>((CheckedMul<size_t>(static_cast<size_t>(w), bpp) + 31) / 32, 4);
    // Only rows held in full are read, which keeps src within the bits. In a bottom-up bitmap the
    // missing rows are the top ones.
    const size_t rows = std::min<size_t>(static_cast<size_t>(ht), bits.Size() / stride);

    if (bpp <= 8) {
        QImage img(w, ht, QImage::Format_Indexed8);
        if (img.isNull()) throw EInvalidGraphic("out of memory");
        img.setColorTable(palette);
        img.fill(0);
        for (size_t row = 0; row < rows; ++row) {
            const uint8_t* src = bits.Data() + row * stride;
            const int y = h.topDown ? static_cast<int>(row) : ht - 1 - static_cast<int>(row);
            uint8_t* dst = img.scanLine(y);
            for (int x = 0; x < w; ++x) {
                const size_t bit = static_cast<size_t>(x) * bpp;
                const uint8_t byte = src[bit / 8];
                // The leftmost pixel sits in the highest bits: at 4 bits, x = 1 gives a shift of 8
                // - 4 - 4 = 0, the low nibble.
                dst[x] = static_cast<uint8_t>((byte >> (8 - bpp - bit % 8)) & ((1 << bpp) - 1));
            }
        }
        return img;
    }

    uint32_t masks[4];
    std::copy_n(h.masks, 4, masks);
    // Uncompressed bitmaps carry no masks, so the fixed layouts are supplied: 5-5-5 at 16 bits,
    // 8-8-8 at 32. The 24-bit path reads its bytes directly and ignores the colour masks.
    if (h.compression == Rgb) {
        if (bpp == 16) {
            masks[0] = 0x7c00;
            masks[1] = 0x3e0;
            masks[2] = 0x1f;
            masks[3] = 0;
        } else {
            masks[0] = 0xff0000;
            masks[1] = 0xff00;
            masks[2] = 0xff;
            masks[3] = keepAlpha ? 0xff000000 : 0;
        }
    }
    // Alpha needs both the caller's request and a mask; otherwise any alpha bits are ignored.
    const bool alpha = keepAlpha && masks[3] != 0;
    QImage img(w, ht, alpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    if (img.isNull()) throw EInvalidGraphic("out of memory");
    img.fill(Qt::white);
    for (size_t row = 0; row < rows; ++row) {
        const uint8_t* src = bits.Data() + row * stride;
        const int y = h.topDown ? static_cast<int>(row) : ht - 1 - static_cast<int>(row);
        QRgb* dst = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < w; ++x) {
            if (bpp == 24) {
                const uint8_t* p = src + static_cast<size_t>(x) * 3;
                dst[x] = qRgb(p[2], p[1], p[0]);
                continue;
            }
            uint32_t v;
            if (bpp == 16) {
                const uint8_t* p = src + static_cast<size_t>(x) * 2;
                v = p[0] | (p[1] << 8);
            } else {
                const uint8_t* p = src + static_cast<size_t>(x) * 4;
                // Without the cast p[3] would be promoted to int, and a value of 0x80 or more
                // shifted by 24 would run into the sign bit.
                v = p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
            }
            if (alpha) {
                // Alpha-blended bitmaps hold premultiplied colour already.
                dst[x] = qRgba(MaskValue(v, masks[0]), MaskValue(v, masks[1]),
                               MaskValue(v, masks[2]), MaskValue(v, masks[3]));
            } else {
                dst[x] =
                    qRgb(MaskValue(v, masks[0]), MaskValue(v, masks[1]), MaskValue(v, masks[2]));
            }
        }
    }
    if (alpha) {
        // Premultiplied colour never exceeds its alpha; fix files that break the rule.
        for (int y = 0; y < ht; ++y) {
            QRgb* line = reinterpret_cast<QRgb*>(img.scanLine(y));
            for (int x = 0; x < w; ++x) {
                const int a = qAlpha(line[x]);
                // Alpha 100 with red 180 becomes red 100; opaque pixels, white filler rows
                // included, pass unchanged.
                line[x] = qRgba(std::min(qRed(line[x]), a), std::min(qGreen(line[x]), a),
                                std::min(qBlue(line[x]), a), a);
            }
        }
    }
    return img;
}

QImage DecodePackedDib(ByteReader data, bool paletteIndices) {
    ByteReader head = data;
    const uint32_t headerSize = head.U32();
    size_t infoSize;
    if (headerSize == kCoreHeaderSize) {
        head.Skip(4);
        head.U16();
        const uint16_t bpp = head.U16();
        // This header has no colour count, so the depth decides: 4 bits means 16 entries of 3
        // bytes, 48 in all.
        infoSize = kCoreHeaderSize + (bpp <= 8 ? (size_t{1} << bpp) * 3 : 0);
    } else {
        if (headerSize < kInfoHeaderSize || headerSize > kLargestHeaderSize)
            throw EInvalidGraphic("unknown bitmap header");
        head.Seek(14);
        const uint16_t bpp = head.U16();
        const uint32_t compression = head.U32();
        head.Seek(32);
        uint32_t used = head.U32();
        // Above 8 bits the table is not used for decoding, but its entries still take up room
        // before the pixels and must be counted.
        size_t colours = bpp <= 8 ? (used ? std::min<uint32_t>(used, 256) : (1u << bpp)) : used;
        if (colours > 4096) throw EInvalidGraphic("bad colour table");
        // Palette indices are 16-bit numbers, not colours: a full 8-bit table takes 512 bytes
        // instead of 1024.
        const size_t entry = paletteIndices ? 2 : 4;
        infoSize = headerSize + colours * entry;
        if (headerSize == kInfoHeaderSize && compression == BitFields)
            infoSize += kInfoHeaderWithMasks - kInfoHeaderSize;
        if (headerSize == kInfoHeaderSize && compression == AlphaBitFields)
            infoSize += kInfoHeaderWithAlphaMask - kInfoHeaderSize;
        if (paletteIndices && bpp <= 8) infoSize = headerSize + colours * 2;
    }
    // When the data ends inside the table, clamping keeps both parts within it and leaves the
    // pixel part empty.
    if (infoSize > data.Size()) infoSize = data.Size();
    return DecodeDib(data.Sub(0, infoSize), data.From(infoSize), paletteIndices);
}

QImage DecodeBitmap16(ByteReader r, QRgb zeroColor, QRgb oneColor) {
    r.I16();  // type
    const int16_t w = r.I16(), h = r.I16();
    const uint16_t widthBytes = r.U16();
    const uint8_t planes = r.U8(), bpp = r.U8();
    if (w <= 0 || h <= 0 || planes != 1) throw EInvalidGraphic("unusable bitmap");
    if (bpp != 1 && bpp != 4 && bpp != 16 && bpp != 24 && bpp != 32)
        throw EInvalidGraphic("unknown bitmap depth");
    // As w is at least 1, this also rules out a widthBytes of 0, which the division below relies
    // on. Ten 1-bit pixels need (10 + 7) / 8 = 2 bytes.
    if (widthBytes < (static_cast<size_t>(w) * bpp + 7) / 8)
        throw EInvalidGraphic("bitmap rows too short");
    CheckPictureSize(w, h);
    // Memory follows the bits the record holds: a bitmap cut short is refused.
    if (static_cast<uint64_t>(w) * static_cast<uint64_t>(h) > Limits::kMaxMetafileDrawPixels ||
        r.Remaining() / widthBytes < static_cast<size_t>(h))
        throw EInvalidGraphic("bitmap beyond the record");
    const size_t rows = static_cast<size_t>(h);  // from the top
    if (bpp <= 4) {
        // Device bitmaps carry no colours: one bit is the text and background colours, four
        // bits the sixteen standard display colours.
        static const QRgb kVga[16] = {0xff000000, 0xff800000, 0xff008000, 0xff808000,
                                      0xff000080, 0xff800080, 0xff008080, 0xffc0c0c0,
                                      0xff808080, 0xffff0000, 0xff00ff00, 0xffffff00,
                                      0xff0000ff, 0xffff00ff, 0xff00ffff, 0xffffffff};
        QImage img(w, h, QImage::Format_Indexed8);
        if (img.isNull()) throw EInvalidGraphic("out of memory");
        img.setColorTable(bpp == 1 ? QVector<QRgb>{zeroColor, oneColor}
                                   : QVector<QRgb>(std::begin(kVga), std::end(kVga)));
        for (size_t y = 0; y < rows; ++y) {
            // Takes the whole row, padding included, so that the next read starts at the next row.
            const uint8_t* src = r.Bytes(widthBytes);
            uint8_t* dst = img.scanLine(static_cast<int>(y));
            for (int x = 0; x < w; ++x) {
                const size_t bit = static_cast<size_t>(x) * bpp;
                dst[x] =
                    static_cast<uint8_t>((src[bit / 8] >> (8 - bpp - bit % 8)) & ((1 << bpp) - 1));
            }
        }
        return img;
    }
    // Needs no fill: the check against the remaining bytes has ensured that every row is present.
    QImage img(w, h, QImage::Format_RGB32);
    if (img.isNull()) throw EInvalidGraphic("out of memory");
    for (size_t y = 0; y < rows; ++y) {
        const uint8_t* src = r.Bytes(widthBytes);
        QRgb* dst = reinterpret_cast<QRgb*>(img.scanLine(static_cast<int>(y)));
        for (int x = 0; x < w; ++x) {
            const uint8_t* p = src + static_cast<size_t>(x) * (bpp / 8);
            if (bpp == 16) {
                const unsigned v = p[0] | (p[1] << 8);
                // Five bits a channel, with the top bit ignored: 16 becomes 16 * 255 / 31 = 131.
                dst[x] = qRgb(((v >> 10) & 31) * 255 / 31, ((v >> 5) & 31) * 255 / 31,
                              (v & 31) * 255 / 31);
            } else {
                // Serves 24 and 32 bits alike, since p steps by 3 or 4 bytes; a fourth byte is
                // ignored.
                dst[x] = qRgb(p[2], p[1], p[0]);
            }
        }
    }
    return img;
}
