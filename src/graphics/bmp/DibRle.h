#pragma once

#include <QImage>
#include <cstddef>

#include "../ByteReader.h"
#include "DibInfo.h"
#include "DibPalette.h"

// Decodes RLE8, RLE4 and OS/2 RLE24 data from pixelOffset to the end of data. Runs that pass
// the end of a row are cut at its edge; pixels that the codes skip (deltas, early ends of line
// or of bitmap, data that stops short) stay transparent, and when there are none the result is
// RGB32. A picture larger than its data could plausibly fill fails before memory is taken.
QImage DecodeDibRle(const ByteReader& data, const DibInfo& info, size_t pixelOffset,
                    const DibPalette& palette);
