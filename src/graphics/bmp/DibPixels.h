#pragma once

#include <QImage>
#include <cstddef>
#include <cstdint>

#include "../ByteReader.h"
#include "DibBitfields.h"
#include "DibInfo.h"
#include "DibPalette.h"

// Bytes in one stored row: rows are padded to whole 32-bit words.
uint64_t DibStride(int width, int bitCount);

// Decodes uncompressed rows of 1 to 64 bits per pixel from pixelOffset, bottom-up or top-down.
// The data must hold every row (only the last row's padding may be missing); that is checked
// before any memory is taken. The result is RGB32, or ARGB32 (not premultiplied) when the
// pixels carry alpha: bit fields with an alpha mask, or 64-bit pixels.
QImage DecodeDibRows(const ByteReader& data, const DibInfo& info, size_t pixelOffset,
                     const DibPalette& palette);

// The stored rows of uncompressed pixels from pixelOffset, checked to hold every row (only the
// last row's padding may be missing).
const uint8_t* DibRowData(const ByteReader& data, const DibInfo& info, size_t pixelOffset);

// Turns one stored row of uncompressed pixels into info.width colours.
class DibRowDecoder {
  public:
    // Throws EInvalidGraphic for bit fields that cannot be used.
    DibRowDecoder(const DibInfo& info, const DibPalette& palette);
    // Whether the colours carry alpha (bit fields with an alpha mask, or 64-bit pixels).
    bool HasAlpha() const;
    void Decode(const uint8_t* src, QRgb* dst) const;

  private:
    const DibInfo& info_;
    const DibPalette& palette_;
    DibBitfields fields_;
};

// A new image of the given size and format; throws when memory cannot be had.
QImage AllocateImage(int width, int height, QImage::Format format);

// Whether some pixel of an ARGB32 image has alpha 0.
bool AnyTransparent(const QImage& image);

// Whether every pixel of an ARGB32 image has alpha 0.
bool AllTransparent(const QImage& image);

// The image with every pixel opaque, as RGB32.
QImage MakeOpaque(QImage image);
