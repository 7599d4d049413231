#pragma once

#include <QByteArray>
#include <QImage>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "../png/PngRead.h"

// PNG files of the thumbnail cache, through libpng: its errors and warnings are taken over, so a
// broken entry fails quietly instead of printing to the terminal, and the size is checked before
// any pixel memory is taken.

struct ThumbnailPng {
    // Format_ARGB32 (not premultiplied).
    QImage image;
    // The text chunks (tEXt, zTXt, iTXt) wherever they stand in the file, keys and texts as bytes.
    PngText text;

    // The text of key, or none.
    std::optional<std::string> Text(const std::string& key) const;
};

// Decodes a PNG whose sides are both at most maxSide; none when the bytes are not a whole, valid
// PNG of that size (also a CRC error, or pixel data cut short).
std::optional<ThumbnailPng> ReadThumbnailPng(const QByteArray& bytes, int maxSide);

// Encodes image as an 8-bit RGBA PNG, not interlaced, with the given tEXt chunks; empty when it
// cannot be encoded.
QByteArray WriteThumbnailPng(const QImage& image, const PngText& text);
