#include "PngRead.h"

#include <png.h>

#include <cstring>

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

// Whether every chunk's declared length fits in the stream, up to IEND. libpng takes the memory
// for a chunk's declared length (and clears it) before it finds the stream shorter: a few bytes
// could make it take and write gigabytes.
bool ChunksFit(const unsigned char* data, size_t size) {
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

// Chunks a picture does not need: their data is skipped unread (a compressed one is never
// inflated).
constexpr png_byte kSkipped[] = "iCCP\0iTXt\0sPLT\0tEXt\0zTXt\0eXIf";

// Reads the header and asks for 8-bit RGBA rows whatever the stream holds.
bool GuardedReadHeader(png_structp png, png_infop info, Input* in, uint32_t maxSide,
                       PngTextChunks text, png_uint_32* width, png_uint_32* height,
                       bool* hasAlpha) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_read_fn(png, in, ReadInput);
    png_set_user_limits(png, maxSide, maxSide);
    png_set_chunk_malloc_max(png, Limits::kMaxPngChunkBytes);
    png_set_chunk_cache_max(png, Limits::kMaxPngChunks);
    if (text == PngTextChunks::Skip)
        png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, kSkipped,
                                    int(sizeof kSkipped / 5));
    png_read_info(png, info);
    const int colorType = png_get_color_type(png, info);
    *hasAlpha = (colorType & PNG_COLOR_MASK_ALPHA) || png_get_valid(png, info, PNG_INFO_tRNS);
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

}  // namespace

std::optional<PngPicture> ReadPng(const uint8_t* data, size_t size, uint32_t maxSide,
                                  uint64_t maxPixels, PngTextChunks text) {
    if (size < 8 || png_sig_cmp(data, 0, 8) != 0 || !ChunksFit(data, size)) return std::nullopt;
    ReadStructs s;
    if (!s.info) return std::nullopt;
    Input in{data, size, 0};
    png_uint_32 width = 0, height = 0;
    PngPicture result;
    if (!GuardedReadHeader(s.png, s.info, &in, maxSide, text, &width, &height, &result.hasAlpha))
        return std::nullopt;
    if (width == 0 || height == 0 || width > maxSide || height > maxSide ||
        uint64_t{width} * height > maxPixels)
        return std::nullopt;

    // RGBA bytes in this order are QImage's RGBA8888 on any machine.
    QImage rgba(static_cast<int>(width), static_cast<int>(height), QImage::Format_RGBA8888);
    if (rgba.isNull()) return std::nullopt;
    std::vector<png_bytep> rows(height);
    for (png_uint_32 y = 0; y < height; ++y) rows[y] = rgba.scanLine(static_cast<int>(y));
    if (!GuardedReadRows(s.png, s.info, rows.data())) return std::nullopt;

    if (text == PngTextChunks::Keep) {
        png_textp chunks = nullptr;
        const int count = png_get_text(s.png, s.info, &chunks, nullptr);
        for (int i = 0; i < count; ++i) {
            if (!chunks[i].key) continue;
            const size_t length =
                chunks[i].compression > 0 ? chunks[i].itxt_length : chunks[i].text_length;
            result.text.emplace_back(chunks[i].key, chunks[i].text
                                                        ? std::string(chunks[i].text, length)
                                                        : std::string());
        }
    }
    result.image = rgba.convertToFormat(QImage::Format_ARGB32);
    if (result.image.isNull()) return std::nullopt;
    return result;
}
