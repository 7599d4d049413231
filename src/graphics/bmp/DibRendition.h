#pragma once

#include <QImage>
#include <QSize>
#include <cstddef>

#include "../ByteReader.h"
#include "DibInfo.h"
#include "DibPalette.h"

// Makes a reduced picture of uncompressed pixels (plain or bit fields) straight from the stored
// rows, one row at a time, without a full-size copy: each pixel of the result is the mean of the
// stored pixels it covers. size must not be larger than the picture. Colours with alpha are
// averaged weighted by their alpha and the result is premultiplied; when every stored alpha is 0
// the picture is meant opaque and the result is RGB32 from the colours alone. Throws
// EInvalidGraphic as the full decode would.
QImage DibRowsReduced(const ByteReader& data, const DibInfo& info, size_t pixelOffset,
                      const DibPalette& palette, QSize size);
