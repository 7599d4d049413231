#pragma once

#include <QImage>
#include <cstdint>

#include "../ByteReader.h"

// The fields of a bitmap header that readers and writers name.
namespace dib {

// Header sizes: the core header, the info header, and the info header with its colour masks
// (three, or four with alpha) inside it.
constexpr uint32_t kCoreHeaderSize = 12;
constexpr uint32_t kInfoHeaderSize = 40;
constexpr uint32_t kInfoHeaderWithMasks = 52;
constexpr uint32_t kInfoHeaderWithAlphaMask = 56;

// The compression field of the info header.
enum Compression : uint32_t {
    Rgb = 0,
    Rle8 = 1,
    Rle4 = 2,
    BitFields = 3,
    Jpeg = 4,
    Png = 5,
    AlphaBitFields = 6,
};

}  // namespace dib

// Decodes a device-independent bitmap as metafiles carry it: info holds the header and colour
// table, bits the pixel rows. Images of 8 bits or fewer come out indexed, others as 32-bit
// colour (with their alpha when keepAlpha). Throws EInvalidGraphic when the header is unusable;
// rows missing at the end are left white.
QImage DecodeDib(ByteReader info, ByteReader bits, bool paletteIndices, bool keepAlpha = false);

// A packed DIB (header, colours and rows in one block), as WMF records carry it.
QImage DecodePackedDib(ByteReader data, bool paletteIndices);

// A device-dependent bitmap (Bitmap16) of 1, 4, 16, 24 or 32 bits, rows from the top, all of
// them present. One-bit pixels take zeroColor and oneColor; four-bit ones the sixteen standard
// display colours.
QImage DecodeBitmap16(ByteReader data, QRgb zeroColor, QRgb oneColor);
