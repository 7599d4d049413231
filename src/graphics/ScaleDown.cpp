#include "ScaleDown.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Shares of a source pixel in 1/16384; an output's shares make exactly 16384. Between the two
// passes a channel keeps 7 bits of fraction, so that every product and sum fits 16 and 32 bits.
constexpr int kShareBits = 14;
constexpr int64_t kWhole = int64_t{1} << kShareBits;
constexpr int kFractionBits = 7;

// For each output index, the source indexes it covers and the share of each one. The shares
// come in pairs (a lone last one paired with a nought on the same index), for 16-bit
// multiply-adds.
struct Taps {
    std::vector<int> first;
    std::vector<int> pairs;
    std::vector<int> start;      // of the output's pairs in share
    std::vector<int16_t> share;  // two a pair
    std::vector<int> index;      // source index of each share
};

// Output i covers [i * from / to, (i + 1) * from / to) of the source; counted in 1/to of a
// source pixel, every bound is a whole number.
Taps MakeTaps(int from, int to) {
    Taps taps;
    taps.first.resize(to);
    taps.pairs.resize(to);
    taps.start.resize(to);
    std::vector<int64_t> shares;
    for (int i = 0; i < to; ++i) {
        const int64_t lo = int64_t{i} * from;
        const int64_t hi = lo + from;
        const int first = static_cast<int>(lo / to);
        const int last = static_cast<int>((hi - 1) / to);
        shares.clear();
        size_t largest = 0;
        int64_t most = -1;
        int64_t sum = 0;
        for (int j = first; j <= last; ++j) {
            const int64_t overlap =
                std::min<int64_t>(hi, int64_t{j + 1} * to) - std::max<int64_t>(lo, int64_t{j} * to);
            const int64_t share = (overlap * kWhole + from / 2) / from;
            if (share > most) {
                most = share;
                largest = shares.size();
            }
            shares.push_back(share);
            sum += share;
        }
        // Rounding is settled on the largest share: the shares make a whole, and a flat image
        // stays flat.
        shares[largest] += kWhole - sum;
        taps.first[i] = first;
        taps.start[i] = static_cast<int>(taps.share.size() / 2);
        taps.pairs[i] = static_cast<int>((shares.size() + 1) / 2);
        for (size_t k = 0; k < shares.size(); k += 2) {
            const int a = first + static_cast<int>(k);
            const bool lone = k + 1 == shares.size();
            taps.share.push_back(static_cast<int16_t>(shares[k]));
            taps.share.push_back(static_cast<int16_t>(lone ? 0 : shares[k + 1]));
            taps.index.push_back(a);
            taps.index.push_back(lone ? a : a + 1);
        }
    }
    return taps;
}

// One output row of the first pass: the covered source rows of bytes, weighed, into 16-bit
// channels with kFractionBits of fraction. src is room for the rows' addresses.
void Down(const QImage& image, const Taps& down, int y, int bytes, int16_t* out,
          std::vector<const uchar*>& src) {
    const int16_t* share = down.share.data() + 2 * down.start[y];
    const int* index = down.index.data() + 2 * down.start[y];
    const int pairs = down.pairs[y];
    src.resize(static_cast<size_t>(2 * pairs));
    for (int k = 0; k < 2 * pairs; ++k) src[k] = image.constScanLine(index[k]);
    int i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i half = _mm_set1_epi32(1 << (kShareBits - kFractionBits - 1));
    for (; i + 16 <= bytes; i += 16) {
        __m128i acc[4] = {zero, zero, zero, zero};
        for (int k = 0; k < pairs; ++k) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src[2 * k] + i));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src[2 * k + 1] + i));
            const __m128i w = _mm_set1_epi32(static_cast<int>(
                uint32_t(uint16_t(share[2 * k])) | uint32_t(uint16_t(share[2 * k + 1])) << 16));
            const __m128i alo = _mm_unpacklo_epi8(a, zero), ahi = _mm_unpackhi_epi8(a, zero);
            const __m128i blo = _mm_unpacklo_epi8(b, zero), bhi = _mm_unpackhi_epi8(b, zero);
            acc[0] = _mm_add_epi32(acc[0], _mm_madd_epi16(_mm_unpacklo_epi16(alo, blo), w));
            acc[1] = _mm_add_epi32(acc[1], _mm_madd_epi16(_mm_unpackhi_epi16(alo, blo), w));
            acc[2] = _mm_add_epi32(acc[2], _mm_madd_epi16(_mm_unpacklo_epi16(ahi, bhi), w));
            acc[3] = _mm_add_epi32(acc[3], _mm_madd_epi16(_mm_unpackhi_epi16(ahi, bhi), w));
        }
        for (__m128i& a : acc)
            a = _mm_srai_epi32(_mm_add_epi32(a, half), kShareBits - kFractionBits);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packs_epi32(acc[0], acc[1]));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 8), _mm_packs_epi32(acc[2], acc[3]));
    }
#endif
    for (; i < bytes; ++i) {
        int32_t acc = 0;
        for (int k = 0; k < pairs; ++k)
            acc += share[2 * k] * src[2 * k][i] + share[2 * k + 1] * src[2 * k + 1][i];
        out[i] = static_cast<int16_t>((acc + (1 << (kShareBits - kFractionBits - 1))) >>
                                      (kShareBits - kFractionBits));
    }
}

// The second pass: one row of 16-bit pixels across, into the result's bytes.
void Across(const int16_t* row, const Taps& across, int width, uchar* out) {
    constexpr int kShift = kShareBits + kFractionBits;
    for (int x = 0; x < width; ++x) {
        const int16_t* share = across.share.data() + 2 * across.start[x];
        const int* index = across.index.data() + 2 * across.start[x];
        const int pairs = across.pairs[x];
#if defined(__SSE2__)
        __m128i acc = _mm_setzero_si128();
        for (int k = 0; k < pairs; ++k) {
            const __m128i a =
                _mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + 4 * index[2 * k]));
            const __m128i b =
                _mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + 4 * index[2 * k + 1]));
            const __m128i w = _mm_set1_epi32(static_cast<int>(
                uint32_t(uint16_t(share[2 * k])) | uint32_t(uint16_t(share[2 * k + 1])) << 16));
            acc = _mm_add_epi32(acc, _mm_madd_epi16(_mm_unpacklo_epi16(a, b), w));
        }
        acc = _mm_srai_epi32(_mm_add_epi32(acc, _mm_set1_epi32(1 << (kShift - 1))), kShift);
        const __m128i packed = _mm_packus_epi16(_mm_packs_epi32(acc, acc), acc);
        const int pixel = _mm_cvtsi128_si32(packed);
        std::memcpy(out + 4 * x, &pixel, 4);
#else
        for (int c = 0; c < 4; ++c) {
            int32_t acc = 0;
            for (int k = 0; k < pairs; ++k)
                acc += share[2 * k] * row[4 * index[2 * k] + c] +
                       share[2 * k + 1] * row[4 * index[2 * k + 1] + c];
            out[4 * x + c] =
                static_cast<uchar>(std::clamp((acc + (1 << (kShift - 1))) >> kShift, 0, 255));
        }
#endif
    }
}

}  // namespace

QImage ScaleDown(const QImage& image, QSize size) {
    const QImage::Format format = image.format();
    if (image.isNull() || size.isEmpty() || size.width() > image.width() ||
        size.height() > image.height() ||
        (format != QImage::Format_RGB32 && format != QImage::Format_ARGB32_Premultiplied))
        return image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (size == image.size()) return image;
    QImage out(size, format);
    if (out.isNull()) return out;
    const Taps down = MakeTaps(image.height(), size.height());
    const Taps across = MakeTaps(image.width(), size.width());
    const int bytes = 4 * image.width();
    std::vector<int16_t> row(static_cast<size_t>(bytes));
    std::vector<const uchar*> src;
    for (int y = 0; y < size.height(); ++y) {
        Down(image, down, y, bytes, row.data(), src);
        Across(row.data(), across, size.width(), out.scanLine(y));
    }
    return out;
}
