#include "ThumbnailPng.h"

#include <png.h>

#include <cstring>
#include <new>

#include "../Limits.h"

// A libpng error leaves through longjmp: the functions that call libpng between a setjmp and its
// end (the Guarded* ones) hold no object with a destructor, and everything they fill is made
// before them.

namespace {

[[noreturn]] void Fail(png_structp png, png_const_charp) {
    png_longjmp(png, 1);
}

// Warnings (an ancillary chunk with a bad CRC, which is then dropped) are not worth a word.
void Ignore(png_structp, png_const_charp) {}

struct Input {
    const unsigned char* data;
    size_t size;
    size_t pos;
};

void ReadInput(png_structp png, png_bytep out, size_t count) {
    auto* in = static_cast<Input*>(png_get_io_ptr(png));
    if (count > in->size - in->pos) png_error(png, "cut short");
    std::memcpy(out, in->data + in->pos, count);
    in->pos += count;
}

void WriteOutput(png_structp png, png_bytep data, size_t count) {
    auto* out = static_cast<QByteArray*>(png_get_io_ptr(png));
    if (count > size_t(INT32_MAX) - size_t(out->size())) png_error(png, "too large");
    // QByteArray::append reports running out of memory by an exception, which must not cross
    // libpng's frames.
    try {
        out->append(reinterpret_cast<const char*>(data), static_cast<qsizetype>(count));
    } catch (const std::bad_alloc&) {
        png_error(png, "out of memory");
    }
}

void FlushOutput(png_structp) {}

// Whether every chunk's declared length fits in the file, up to IEND. libpng takes the memory for
// a chunk's declared length (and clears it) before it finds the file shorter: a few bytes could
// make it take and write gigabytes.
bool ChunksFit(const QByteArray& bytes) {
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.constData());
    const size_t size = static_cast<size_t>(bytes.size());
    for (size_t pos = 8; size - pos >= 12;) {
        const uint32_t length = png_get_uint_32(data + pos);
        if (length > size - pos - 12) return false;
        if (std::memcmp(data + pos + 4, "IEND", 4) == 0) return true;
        pos += 12 + size_t{length};
    }
    return false;
}

class ReadStructs {
  public:
    ReadStructs() {
        png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, Fail, Ignore);
        if (png) info = png_create_info_struct(png);
    }
    ~ReadStructs() {
        png_destroy_read_struct(png ? &png : nullptr, info ? &info : nullptr, nullptr);
    }
    ReadStructs(const ReadStructs&) = delete;
    ReadStructs& operator=(const ReadStructs&) = delete;
    png_structp png = nullptr;
    png_infop info = nullptr;
};

class WriteStructs {
  public:
    WriteStructs() {
        png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, Fail, Ignore);
        if (png) info = png_create_info_struct(png);
    }
    ~WriteStructs() { png_destroy_write_struct(png ? &png : nullptr, info ? &info : nullptr); }
    WriteStructs(const WriteStructs&) = delete;
    WriteStructs& operator=(const WriteStructs&) = delete;
    png_structp png = nullptr;
    png_infop info = nullptr;
};

// Reads the header and asks for 8-bit RGBA rows whatever the file holds.
bool GuardedReadHeader(png_structp png, png_infop info, Input* in, int maxSide, png_uint_32* width,
                       png_uint_32* height) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_read_fn(png, in, ReadInput);
    png_set_user_limits(png, static_cast<png_uint_32>(maxSide), static_cast<png_uint_32>(maxSide));
    png_set_chunk_malloc_max(png, Limits::kMaxThumbnailChunkBytes);
    png_set_chunk_cache_max(png, Limits::kMaxThumbnailChunks);
    png_read_info(png, info);
    const int colorType = png_get_color_type(png, info);
    png_set_expand(png);
    png_set_strip_16(png);
    if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb(png);
    png_set_add_alpha(png, 0xff, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    *width = png_get_image_width(png, info);
    *height = png_get_image_height(png, info);
    return png_get_bit_depth(png, info) == 8 && png_get_channels(png, info) == 4 &&
           png_get_rowbytes(png, info) == size_t{*width} * 4;
}

bool GuardedReadRows(png_structp png, png_infop info, png_bytepp rows) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_read_image(png, rows);
    png_read_end(png, info);
    return true;
}

bool GuardedWrite(png_structp png, png_infop info, QByteArray* out, png_uint_32 width,
                  png_uint_32 height, png_textp text, int textCount, png_bytepp rows) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_write_fn(png, out, WriteOutput, FlushOutput);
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
    if (bytes.size() < 8 ||
        png_sig_cmp(reinterpret_cast<png_const_bytep>(bytes.constData()), 0, 8) != 0 ||
        !ChunksFit(bytes))
        return std::nullopt;
    ReadStructs s;
    if (!s.info) return std::nullopt;
    Input in{reinterpret_cast<const unsigned char*>(bytes.constData()),
             static_cast<size_t>(bytes.size()), 0};
    png_uint_32 width = 0, height = 0;
    if (!GuardedReadHeader(s.png, s.info, &in, maxSide, &width, &height)) return std::nullopt;
    if (width == 0 || height == 0 || width > png_uint_32(maxSide) || height > png_uint_32(maxSide))
        return std::nullopt;

    ThumbnailPng result;
    // RGBA bytes in this order are QImage's RGBA8888 on any machine.
    QImage rgba(static_cast<int>(width), static_cast<int>(height), QImage::Format_RGBA8888);
    if (rgba.isNull()) return std::nullopt;
    std::vector<png_bytep> rows(height);
    for (png_uint_32 y = 0; y < height; ++y) rows[y] = rgba.scanLine(static_cast<int>(y));
    if (!GuardedReadRows(s.png, s.info, rows.data())) return std::nullopt;

    png_textp text = nullptr;
    const int count = png_get_text(s.png, s.info, &text, nullptr);
    for (int i = 0; i < count; ++i) {
        if (!text[i].key) continue;
        const size_t length = text[i].compression > 0 ? text[i].itxt_length : text[i].text_length;
        result.text.emplace_back(text[i].key,
                                 text[i].text ? std::string(text[i].text, length) : std::string());
    }
    result.image = rgba.convertToFormat(QImage::Format_ARGB32);
    if (result.image.isNull()) return std::nullopt;
    return result;
}

QByteArray WriteThumbnailPng(const QImage& image, const PngText& text) {
    const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
    if (rgba.isNull()) return {};
    WriteStructs s;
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
