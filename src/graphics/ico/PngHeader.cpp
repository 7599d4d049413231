/*
 * Recognises a PNG stream and reads size and depth from its first chunk, without decoding pixels.
 * ReadPngHeader repeats the signature test itself, so it can be called alone.
 */
#include "PngHeader.h"

#include <cstring>

#include "../CheckedMath.h"
#include "../Exception.h"

namespace {
constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

int Channels(int colorType) {
    switch (colorType) {
        case 0:
            return 1;  // grey
        case 2:
            return 3;  // RGB
        case 3:
            return 1;  // palette index
        case 4:
            return 2;  // grey and alpha
        case 6:
            return 4;  // RGBA
        default:
            throw EInvalidGraphic("PNG colour type is invalid");
    }
}
}  // namespace

bool IsPng(const ByteReader& data) {
    return data.Size() >= sizeof kSignature &&
           std::memcmp(data.Data(), kSignature, sizeof kSignature) == 0;
}

PngHeader ReadPngHeader(const ByteReader& data) {
    if (!IsPng(data)) throw EInvalidGraphic("not a PNG stream");
    // After the signature come the chunk's length (4 bytes), its type (4) and 13 bytes of data.
    ByteReader r = data.Sub(sizeof kSignature, 8 + 13);
    const uint32_t length = r.U32BE();
    if (length != 13 || r.U32BE() != 0x49484452)  // "IHDR"
        throw EInvalidGraphic("PNG stream does not start with its header");
    const uint32_t width = r.U32BE();
    const uint32_t height = r.U32BE();
    const int depth = r.U8();
    const int colorType = r.U8();
    // Checked while still unsigned, before the casts to int below.
    CheckPictureSize(width, height);
    PngHeader header;
    header.width = int(width);
    header.height = int(height);
    // Samples per pixel times bits per sample: RGBA at depth 8 gives 32, a palette image at depth
    // 8 gives 8.
    header.bitsPerPixel = Channels(colorType) * depth;
    return header;
}
