#include "DibRendition.h"

#include <vector>

#include "../CheckedMath.h"
#include "../Exception.h"
#include "DibPixels.h"

namespace {

// Sums of the stored pixels that fall on one row of the result.
struct RowSums {
    explicit RowSums(int width) : plain(size_t(width) * 3), weighted(size_t(width) * 4) {}
    std::vector<uint64_t> plain;     // red, green, blue
    std::vector<uint64_t> weighted;  // red, green, blue times alpha, and alpha
    void Clear() {
        std::fill(plain.begin(), plain.end(), 0);
        std::fill(weighted.begin(), weighted.end(), 0);
    }
};

void AddRow(const QRgb* src, int width, const std::vector<int>& column, bool alpha, RowSums& s) {
    for (int x = 0; x < width; ++x) {
        const QRgb c = src[x];
        const size_t o = size_t(column[size_t(x)]);
        s.plain[3 * o] += qRed(c);
        s.plain[3 * o + 1] += qGreen(c);
        s.plain[3 * o + 2] += qBlue(c);
        if (alpha) {
            const uint64_t a = qAlpha(c);
            s.weighted[4 * o] += qRed(c) * a;
            s.weighted[4 * o + 1] += qGreen(c) * a;
            s.weighted[4 * o + 2] += qBlue(c) * a;
            s.weighted[4 * o + 3] += a;
        }
    }
}

// 24-bit rows are summed straight from their bytes (blue, green, red), the commonest case.
void AddRow24(const uint8_t* src, int width, const std::vector<int>& column, RowSums& s) {
    for (int x = 0; x < width; ++x, src += 3) {
        uint64_t* sum = &s.plain[3 * size_t(column[size_t(x)])];
        sum[0] += src[2];
        sum[1] += src[1];
        sum[2] += src[0];
    }
}

uint8_t Mean(uint64_t sum, uint64_t count) {
    return static_cast<uint8_t>((sum + count / 2) / count);
}

void EmitRow(const RowSums& s, const std::vector<uint64_t>& perColumn, uint64_t rows, bool alpha,
             QRgb* opaque, QRgb* premultiplied) {
    for (size_t o = 0; o < perColumn.size(); ++o) {
        const uint64_t n = perColumn[o] * rows;
        opaque[o] =
            qRgb(Mean(s.plain[3 * o], n), Mean(s.plain[3 * o + 1], n), Mean(s.plain[3 * o + 2], n));
        if (alpha) {
            const uint64_t n255 = n * 255;
            premultiplied[o] =
                qRgba(Mean(s.weighted[4 * o], n255), Mean(s.weighted[4 * o + 1], n255),
                      Mean(s.weighted[4 * o + 2], n255), Mean(s.weighted[4 * o + 3], n));
        }
    }
}

}  // namespace

QImage DibRowsReduced(const ByteReader& data, const DibInfo& info, size_t pixelOffset,
                      const DibPalette& palette, QSize size) {
    const int w = info.width;
    const int h = info.height;
    if (size.width() < 1 || size.height() < 1 || size.width() > w || size.height() > h)
        throw EInvalidGraphic("bad reduced size");
    const uint8_t* pixels = DibRowData(data, info, pixelOffset);
    const uint64_t stride = DibStride(w, info.bitCount);
    const DibRowDecoder rows(info, palette);
    const bool alpha = rows.HasAlpha();

    const int tw = size.width();
    const int th = size.height();
    std::vector<int> column(static_cast<size_t>(w));
    std::vector<uint64_t> perColumn(size_t(tw), 0);
    for (int x = 0; x < w; ++x) {
        column[size_t(x)] = int(int64_t{x} * tw / w);
        ++perColumn[size_t(column[size_t(x)])];
    }
    QImage opaque = AllocateImage(tw, th, QImage::Format_RGB32);
    QImage premultiplied;
    if (alpha) premultiplied = AllocateImage(tw, th, QImage::Format_ARGB32_Premultiplied);
    std::vector<QRgb> line(static_cast<size_t>(w));
    RowSums sums(tw);
    bool anyAlpha = false;
    int target = 0;
    uint64_t rowsIn = 0;
    for (int y = 0; y < h; ++y) {
        const int stored = info.topDown ? y : h - 1 - y;
        const uint8_t* src = pixels + uint64_t(stored) * stride;
        if (info.bitCount == 24) {
            AddRow24(src, w, column, sums);
        } else {
            rows.Decode(src, line.data());
            if (alpha && !anyAlpha)
                for (QRgb c : line) anyAlpha = anyAlpha || qAlpha(c) != 0;
            AddRow(line.data(), w, column, alpha, sums);
        }
        ++rowsIn;
        const int next = y + 1 < h ? int(int64_t{y + 1} * th / h) : th;
        if (next == target) continue;
        EmitRow(sums, perColumn, rowsIn, alpha, reinterpret_cast<QRgb*>(opaque.scanLine(target)),
                alpha ? reinterpret_cast<QRgb*>(premultiplied.scanLine(target)) : nullptr);
        sums.Clear();
        rowsIn = 0;
        target = next;
    }
    // Some writers fill the alpha mask's bits with zeros: such a picture is meant opaque.
    return alpha && anyAlpha ? premultiplied : opaque;
}
