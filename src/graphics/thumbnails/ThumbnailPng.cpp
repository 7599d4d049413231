#include "ThumbnailPng.h"

#include <png.h>

#include <cstring>
#include <new>

#include "../Limits.h"
#include "../png/PngRead.h"
#include "../png/PngWrite.h"

// A libpng error leaves through longjmp: the functions that call libpng between a setjmp and its
// end (the Guarded* ones) hold no object with a destructor, and everything they fill is made
// before them.

namespace {

bool GuardedWrite(png_structp png, png_infop info, QByteArray* out, png_uint_32 width,
                  png_uint_32 height, png_textp text, int textCount, png_bytepp rows) {
    if (setjmp(png_jmpbuf(png))) return false;
    PngWriteTo(png, out);
    // Entries are written while a folder loads: the fastest level takes a third of the default's
    // time for a few percent more bytes.
    png_set_compression_level(png, 1);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (textCount > 0) png_set_text(png, info, text, textCount);
    png_write_info(png, info);
    png_write_image(png, rows);
    png_write_end(png, info);
    return true;
}

}  // namespace

std::optional<std::string> ThumbnailPng::Text(const std::string& key) const {
    for (const auto& [k, v] : text)
        if (k == key) return v;
    return std::nullopt;
}

std::optional<ThumbnailPng> ReadThumbnailPng(const QByteArray& bytes, int maxSide) {
    if (maxSide <= 0) return std::nullopt;
    auto png = ReadPng(reinterpret_cast<const uint8_t*>(bytes.constData()),
                       static_cast<size_t>(bytes.size()), static_cast<uint32_t>(maxSide),
                       Limits::kMaxPixels, PngTextChunks::Keep);
    if (!png) return std::nullopt;
    ThumbnailPng result;
    result.image = std::move(png->image);
    result.text = std::move(png->text);
    return result;
}

QByteArray WriteThumbnailPng(const QImage& image, const PngText& text) {
    const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
    if (rgba.isNull()) return {};
    PngWriteStructs s;
    if (!s.info) return {};
    std::vector<png_text> chunks(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        chunks[i] = png_text{};
        chunks[i].compression = PNG_TEXT_COMPRESSION_NONE;
        chunks[i].key = const_cast<char*>(text[i].first.c_str());
        chunks[i].text = const_cast<char*>(text[i].second.c_str());
        chunks[i].text_length = text[i].second.size();
    }
    std::vector<png_bytep> rows(static_cast<size_t>(rgba.height()));
    for (int y = 0; y < rgba.height(); ++y)
        rows[static_cast<size_t>(y)] = const_cast<png_bytep>(rgba.constScanLine(y));
    QByteArray out;
    if (!GuardedWrite(s.png, s.info, &out, static_cast<png_uint_32>(rgba.width()),
                      static_cast<png_uint_32>(rgba.height()), chunks.data(),
                      static_cast<int>(chunks.size()), rows.data()))
        return {};
    return out;
}
