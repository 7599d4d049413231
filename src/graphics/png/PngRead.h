#pragma once

#include <QByteArray>
#include <QImage>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// PNG streams through libpng with every error and warning taken over: a damaged stream fails
// quietly instead of printing to the terminal, its sides are checked before any pixel memory is
// taken, and the memory a chunk may take (also decompressed) and the ancillary chunks kept are
// bounded, so that a few bytes cannot make the reader take gigabytes or seconds.

using PngText = std::vector<std::pair<std::string, std::string>>;

struct PngPicture {
    // Format_ARGB32 (not premultiplied).
    QImage image;
    // Whether the stream has transparency (an alpha channel or a tRNS chunk).
    bool hasAlpha = false;
    // The text chunks (tEXt, zTXt, iTXt) wherever they stand in the stream, keys and texts as
    // bytes; only when asked for.
    PngText text;
};

enum class PngTextChunks { Skip, Keep };

// Decodes a PNG stream whose sides are both at most maxSide and whose pixels are at most
// maxPixels; none when the bytes are not a whole, valid PNG within those limits (also a CRC
// error in a critical chunk, or pixel data cut short). Skipped text and colour profile chunks are
// never decompressed.
std::optional<PngPicture> ReadPng(const uint8_t* data, size_t size, uint32_t maxSide,
                                  uint64_t maxPixels, PngTextChunks text);
