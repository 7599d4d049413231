#pragma once

#include <QImage>
#include <QSize>
#include <cstddef>
#include <cstdint>

#include "../ByteReader.h"
#include "DibInfo.h"

// Decodes the pixels of a bitmap whose header has been read and checked: they start at
// pixelOffset, and the palette ends at paletteEnd at the latest. Uncompressed, bit-field,
// run-length and embedded PNG or JPEG pixels; an embedded ICC profile is applied. Alpha is
// returned as the pixels give it: what it means is the caller's rule. Throws EInvalidGraphic.
QImage DecodeDibPixels(const ByteReader& data, const DibInfo& info, size_t pixelOffset,
                       uint64_t paletteEnd);

// The picture reduced to size straight from its stored rows (see DibRowsReduced), with the
// embedded profile applied; a null image for pixels that are not stored as plain rows
// (run-length, embedded), which take a full decode. Throws EInvalidGraphic.
QImage ReduceDibPixels(const ByteReader& data, const DibInfo& info, size_t pixelOffset,
                       uint64_t paletteEnd, QSize size);
