#pragma once

#include <QRgb>
#include <array>
#include <cstdint>

#include "../ByteReader.h"
#include "DibInfo.h"

// The colours of an indexed bitmap, always 256 of them: entries the file does not hold (a short
// palette, or one cut off by where the pixels begin) are black.
using DibPalette = std::array<QRgb, 256>;

// Reads the entries the depth can index from info.paletteOffset, stopping at end (an absolute
// offset) and at the end of data.
DibPalette ReadDibPalette(const ByteReader& data, const DibInfo& info, uint64_t end);
