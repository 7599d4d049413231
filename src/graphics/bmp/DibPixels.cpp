/*
 * Checks that the stored rows fit the data and turns them into 32-bit colours. DecodeDibRows gets
 * the row pointer from DibRowData, which does the bounds check, then lets DibRowDecoder pick a row
 * function by depth and writes each row to its line of the image. The row functions check no
 * bounds themselves and rely on that earlier test. The functions at the end inspect or overwrite
 * the alpha of finished images.
 */
#include "../PixelBuffers.h"
#include "DibPixels.h"

#include <array>
#include <cmath>

#include "../CheckedMath.h"
#include "../Exception.h"
#include "DibBitfields.h"

namespace {

uint32_t LoadU16(const uint8_t* p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8;
}
uint32_t LoadU32(const uint8_t* p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

void IndexedRow(const uint8_t* src, int width, int bits, const DibPalette& palette, QRgb* dst) {
    if (bits == 8) {
        for (int x = 0; x < width; ++x) dst[x] = palette[src[x]];
        return;
    }
    const int perByte = 8 / bits;
    const unsigned mask = (1u << bits) - 1;
    for (int x = 0; x < width; ++x) {
        // The leftmost pixel sits in the highest bits: at 4 bits, x = 0 shifts by 4 and x = 1 by
        // 0.
        const int shift = 8 - bits * (x % perByte + 1);
        dst[x] = palette[(src[x / perByte] >> shift) & mask];
    }
}

// 64-bit pixels hold blue, green, red and alpha as signed 2.13 fixed point in linear light.
uint8_t LinearToSrgb(int16_t v) {
    // Built once, on the first call, with an entry for each value from 0 to 8192, which stands for
    // 1.0. Values outside that range are clamped before the lookup.
    static const std::array<uint8_t, 8193> table = [] {
        std::array<uint8_t, 8193> t{};
        for (int i = 0; i <= 8192; ++i) {
            const double l = i / 8192.0;
            const double s = l <= 0.0031308 ? l * 12.92 : 1.055 * std::pow(l, 1 / 2.4) - 0.055;
            t[size_t(i)] = static_cast<uint8_t>(std::lround(s * 255));
        }
        return t;
    }();
    return table[size_t(v < 0 ? 0 : v > 8192 ? 8192 : v)];
}

// Alpha is scaled in a straight line, without the sRGB curve: 4096 gives (4096 * 255 + 4096) /
// 8192 = 128.
uint8_t LinearAlpha(int16_t v) {
    if (v <= 0) return 0;
    if (v >= 8192) return 255;
    return static_cast<uint8_t>((v * 255 + 4096) / 8192);
}

void Row64(const uint8_t* src, int width, QRgb* dst) {
    for (int x = 0; x < width; ++x, src += 8) {
        auto c = [&](int i) { return static_cast<int16_t>(LoadU16(src + 2 * i)); };
        dst[x] =
            qRgba(LinearToSrgb(c(2)), LinearToSrgb(c(1)), LinearToSrgb(c(0)), LinearAlpha(c(3)));
    }
}

void FieldsRow(const uint8_t* src, int width, int bits, const DibBitfields& fields, QRgb* dst) {
    if (bits == 16) {
        for (int x = 0; x < width; ++x) dst[x] = fields.Color(LoadU16(src + 2 * x));
    } else {
        for (int x = 0; x < width; ++x) dst[x] = fields.Color(LoadU32(src + 4 * x));
    }
}

void Row24(const uint8_t* src, int width, QRgb* dst) {
    for (int x = 0; x < width; ++x, src += 3) dst[x] = qRgb(src[2], src[1], src[0]);
}

}  // namespace

uint64_t DibStride(int width, int bitCount) {
    // Rounds the row's bits up to whole 32-bit words: 5 pixels of 24 bits are 120 bits, so 4 words
    // or 16 bytes.
    return (uint64_t(width) * uint64_t(bitCount) + 31) / 32 * 4;
}

QImage AllocateImage(int width, int height, QImage::Format format) {
    CheckPictureSize(width, height);
    QImage image = PixelBuffers::NewImage(width, height, format);
    if (image.isNull()) throw EInvalidGraphic("not enough memory for the picture");
    return image;
}

QImage DecodeDibRows(const ByteReader& data, const DibInfo& info, size_t pixelOffset,
                     const DibPalette& palette) {
    const int w = info.width;
    const int h = info.height;
    const uint64_t stride = DibStride(w, info.bitCount);
    const uint8_t* pixels = DibRowData(data, info, pixelOffset);

    const DibRowDecoder rows(info, palette);
    QImage image =
        AllocateImage(w, h, rows.HasAlpha() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    for (int y = 0; y < h; ++y) {
        const uint8_t* src = pixels + uint64_t(y) * stride;
        rows.Decode(src, reinterpret_cast<QRgb*>(image.scanLine(info.topDown ? y : h - 1 - y)));
    }
    return image;
}

const uint8_t* DibRowData(const ByteReader& data, const DibInfo& info, size_t pixelOffset) {
    const uint64_t stride = DibStride(info.width, info.bitCount);
    // The last row counts without its padding: 10 rows of 5 pixels at 24 bits need 9 * 16 + 15 =
    // 159 bytes.
    const uint64_t lastRow = (uint64_t(info.width) * uint64_t(info.bitCount) + 7) / 8;
    const uint64_t needed = CheckedAdd(CheckedMul(stride, uint64_t(info.height - 1)), lastRow);
    return data.Sub(pixelOffset, size_t(needed)).Data();
}

// Keeps references to info and palette, so both must outlive the decoder. Depths without bit
// fields get an empty DibInfo, so their masks are not checked and cannot throw.
DibRowDecoder::DibRowDecoder(const DibInfo& info, const DibPalette& palette)
    : info_(info),
      palette_(palette),
      fields_(info.bitCount == 16 || info.bitCount == 32 ? DibBitfields(info)
                                                         : DibBitfields(DibInfo{})) {}

bool DibRowDecoder::HasAlpha() const {
    const int bits = info_.bitCount;
    return bits == 64 || ((bits == 16 || bits == 32) && fields_.HasAlpha());
}

void DibRowDecoder::Decode(const uint8_t* src, QRgb* dst) const {
    const int w = info_.width;
    const int bits = info_.bitCount;
    if (bits <= 8)
        IndexedRow(src, w, bits, palette_, dst);
    else if (bits == 24)
        Row24(src, w, dst);
    else if (bits == 64)
        Row64(src, w, dst);
    else
        FieldsRow(src, w, bits, fields_, dst);
}

bool AnyTransparent(const QImage& image) {
    for (int y = 0; y < image.height(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(line[x]) == 0) return true;
    }
    return false;
}

// Stops at the first pixel with any alpha. The pixels are read as 32-bit values, so the image must
// already be ARGB32.
bool AllTransparent(const QImage& image) {
    for (int y = 0; y < image.height(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(line[x]) != 0) return false;
    }
    return true;
}

QImage MakeOpaque(QImage image) {
    if (!image.hasAlphaChannel()) return image;
    image.convertTo(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) line[x] |= 0xFF000000u;
    }
    // With each alpha byte now 255 the pixels are already valid RGB32, so only the format label
    // changes and no pixel is converted.
    image.reinterpretAsFormat(QImage::Format_RGB32);
    return image;
}
