#include "DibRendition.h"

#include <algorithm>
#include <optional>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// 24-bit rows, the commonest case, are summed straight from their bytes: first down the
// columns, byte by byte in 16-bit lanes, then across each box's columns once per row of the
// result (or when the lanes could overflow). The byte-wise pass is the one that sees every
// stored byte, and it is the one that vector instructions do many bytes at a time.
class Rows24 {
  public:
    // column: the box of each stored column, in order and none left out (boxes <= width).
    Rows24(const std::vector<int>& column, int boxes)
        : down_(column.size() * 3, 0), firstColumn_(size_t(boxes) + 1, int(column.size())) {
        for (size_t x = column.size(); x-- > 0;) firstColumn_[size_t(column[x])] = int(x);
    }

    void Add(const uint8_t* src, RowSums& s) {
        uint16_t* down = down_.data();
        const size_t bytes = down_.size();
        size_t i = 0;
#if defined(__SSE2__)
        const __m128i zero = _mm_setzero_si128();
        for (; i + 16 <= bytes; i += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
            __m128i* lo = reinterpret_cast<__m128i*>(down + i);
            __m128i* hi = reinterpret_cast<__m128i*>(down + i + 8);
            _mm_storeu_si128(lo, _mm_add_epi16(_mm_loadu_si128(lo), _mm_unpacklo_epi8(v, zero)));
            _mm_storeu_si128(hi, _mm_add_epi16(_mm_loadu_si128(hi), _mm_unpackhi_epi8(v, zero)));
        }
#endif
        for (; i < bytes; ++i) down[i] = uint16_t(down[i] + src[i]);
        if (++rows_ == kMaxRows) Across(s);
    }

    // Adds the column sums into the boxes' sums and starts the columns again.
    void Across(RowSums& s) {
        if (rows_ == 0) return;
        const uint16_t* down = down_.data();
        for (size_t o = 0; o + 1 < firstColumn_.size(); ++o) {
            uint64_t blue = 0, green = 0, red = 0;
            for (int x = firstColumn_[o]; x < firstColumn_[o + 1]; ++x) {
                blue += down[3 * size_t(x)];
                green += down[3 * size_t(x) + 1];
                red += down[3 * size_t(x) + 2];
            }
            s.plain[3 * o] += red;
            s.plain[3 * o + 1] += green;
            s.plain[3 * o + 2] += blue;
        }
        std::fill(down_.begin(), down_.end(), uint16_t{0});
        rows_ = 0;
    }

  private:
    // Rows that 16-bit lanes hold without overflow: 257 * 255 = 65535.
    static constexpr int kMaxRows = 65535 / 255;
    std::vector<uint16_t> down_;
    std::vector<int> firstColumn_;
    int rows_ = 0;
};

// Rounded means of sums over one count, by a multiplication: a division for each channel of each
// pixel of a thumbnail costs more than summing the pixels did.
class MeanOf {
  public:
    explicit MeanOf(uint64_t count)
        : count_(count), reciprocal_(count <= UINT32_MAX ? (uint64_t{1} << 32) / count : 0) {}
    uint64_t Count() const { return count_; }
    uint8_t operator()(uint64_t sum) const {
        const uint64_t x = sum + count_ / 2;
        if (reciprocal_ == 0 || x > UINT32_MAX) return static_cast<uint8_t>(x / count_);
        // The product undershoots the quotient by less than one, so the floor is at most one
        // short.
        uint64_t q = (x * reciprocal_) >> 32;
        if ((q + 1) * count_ <= x) ++q;
        return static_cast<uint8_t>(q);
    }

  private:
    uint64_t count_;
    uint64_t reciprocal_;
};

void EmitRow(const RowSums& s, const std::vector<uint64_t>& perColumn, uint64_t rows, bool alpha,
             QRgb* opaque, QRgb* premultiplied) {
    // Boxes differ in width by one column at most: the last count's means serve most boxes.
    MeanOf mean(perColumn.empty() ? 1 : perColumn[0] * rows);
    MeanOf weightedMean(mean.Count() * 255);
    for (size_t o = 0; o < perColumn.size(); ++o) {
        const uint64_t n = perColumn[o] * rows;
        if (n != mean.Count()) {
            mean = MeanOf(n);
            weightedMean = MeanOf(n * 255);
        }
        opaque[o] = qRgb(mean(s.plain[3 * o]), mean(s.plain[3 * o + 1]), mean(s.plain[3 * o + 2]));
        if (alpha)
            premultiplied[o] =
                qRgba(weightedMean(s.weighted[4 * o]), weightedMean(s.weighted[4 * o + 1]),
                      weightedMean(s.weighted[4 * o + 2]), mean(s.weighted[4 * o + 3]));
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
    std::optional<Rows24> rows24;
    if (info.bitCount == 24) rows24.emplace(column, tw);
    bool anyAlpha = false;
    int target = 0;
    uint64_t rowsIn = 0;
    for (int y = 0; y < h; ++y) {
        const int stored = info.topDown ? y : h - 1 - y;
        const uint8_t* src = pixels + uint64_t(stored) * stride;
        if (info.bitCount == 24) {
            rows24->Add(src, sums);
        } else {
            rows.Decode(src, line.data());
            if (alpha && !anyAlpha)
                for (QRgb c : line) anyAlpha = anyAlpha || qAlpha(c) != 0;
            AddRow(line.data(), w, column, alpha, sums);
        }
        ++rowsIn;
        const int next = y + 1 < h ? int(int64_t{y + 1} * th / h) : th;
        if (next == target) continue;
        if (rows24) rows24->Across(sums);
        EmitRow(sums, perColumn, rowsIn, alpha, reinterpret_cast<QRgb*>(opaque.scanLine(target)),
                alpha ? reinterpret_cast<QRgb*>(premultiplied.scanLine(target)) : nullptr);
        sums.Clear();
        rowsIn = 0;
        target = next;
    }
    // Some writers fill the alpha mask's bits with zeros: such a picture is meant opaque.
    return alpha && anyAlpha ? premultiplied : opaque;
}
