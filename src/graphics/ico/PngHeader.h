#pragma once

#include "../ByteReader.h"

// The size and depth a PNG stream declares in its IHDR chunk.
struct PngHeader {
    int width = 0;
    int height = 0;
    int bitsPerPixel = 0;
};

// Whether the data starts with the PNG signature.
bool IsPng(const ByteReader& data);

// Reads the signature and IHDR; the size has passed the picture limits when this returns.
// Throws EInvalidGraphic.
PngHeader ReadPngHeader(const ByteReader& data);
