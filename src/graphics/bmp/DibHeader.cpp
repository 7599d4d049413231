/*
 * Turns the raw bytes of a bitmap header into a DibInfo. The size field at the start picks the
 * layout: the 12-byte form is read directly, and the longer ones are copied into a zero-filled
 * buffer so that the same field offsets fit them all. The order of steps matters: the compression
 * tells where the masks are, the masks tell where the palette starts, and the icon rules run
 * before the depth and size checks.
 */
#include "DibHeader.h"

#include <climits>
#include <cstring>

#include "../CheckedMath.h"
#include "../Exception.h"

namespace {

constexpr uint32_t kCoreHeader = 12;
constexpr uint32_t kInfoHeader = 40;
constexpr uint32_t kV2Header = 52;
constexpr uint32_t kV3Header = 56;
constexpr uint32_t kV4Header = 108;
constexpr uint32_t kV5Header = 124;
constexpr uint32_t kOs2MinHeader = 16;
constexpr uint32_t kOs2MaxHeader = 64;
constexpr uint32_t kProfileEmbedded = 0x4D424544;  // 'MBED'

bool IsWindowsHeader(uint32_t size) {
    return size == kInfoHeader || size == kV2Header || size == kV3Header || size == kV4Header ||
           size == kV5Header;
}

// Sizes 40, 52 and 56 also lie between 16 and 64 but count as Windows headers; 48 and 64 count as
// OS/2.
bool IsOs2Header(uint32_t size) {
    return size >= kOs2MinHeader && size <= kOs2MaxHeader && !IsWindowsHeader(size);
}

// A header's fields, with those beyond a short OS/2 2.x header read as zero.
class HeaderFields {
  public:
    // Copies at most 124 bytes from p, which must hold size of them; the rest keep the zeros of
    // the member's initialiser.
    HeaderFields(const uint8_t* p, uint32_t size) {
        std::memcpy(bytes_, p, size < sizeof bytes_ ? size : sizeof bytes_);
    }
    uint16_t U16(size_t at) const {
        return static_cast<uint16_t>(bytes_[at] | bytes_[at + 1] << 8);
    }
    // Each byte is widened to unsigned before its shift: a plain byte becomes an int, and a shift
    // by 24 could reach its sign bit.
    uint32_t U32(size_t at) const {
        return uint32_t{bytes_[at]} | uint32_t{bytes_[at + 1]} << 8 |
               uint32_t{bytes_[at + 2]} << 16 | uint32_t{bytes_[at + 3]} << 24;
    }

  private:
    uint8_t bytes_[kV5Header] = {};
};

bool ValidBitCount(int bits) {
    return bits == 1 || bits == 2 || bits == 4 || bits == 8 || bits == 16 || bits == 24 ||
           bits == 32 || bits == 64;
}

DibCompression Os2Compression(uint32_t value) {
    switch (value) {
        case 0:
            return DibCompression::Rgb;
        case 1:
            return DibCompression::Rle8;
        case 2:
            return DibCompression::Rle4;
        case 4:
            return DibCompression::Rle24;
        case 3:
            throw EInvalidGraphic("Huffman 1D compressed bitmaps are not supported");
        default:
            throw EInvalidGraphic("unknown bitmap compression");
    }
}

// Windows compressions; a 40-byte header may also be OS/2 2.x, whose codes 3 and 4 mean
// Huffman 1D and RLE24: the bit depth tells them apart.
DibCompression WindowsCompression(uint32_t value, int bitCount, bool& alphaBitFields) {
    alphaBitFields = false;
    switch (value) {
        case 0:
            return DibCompression::Rgb;
        case 1:
            return DibCompression::Rle8;
        case 2:
            return DibCompression::Rle4;
        case 3:
            // This call throws: a depth of 1 marks code 3 as Huffman 1D and not as bit fields.
            if (bitCount == 1) return Os2Compression(3);
            return DibCompression::BitFields;
        case 4:
            return bitCount == 24 ? DibCompression::Rle24 : DibCompression::Jpeg;
        case 5:
            return DibCompression::Png;
        case 6:
            // The flag makes ReadMasks take four masks instead of three after a 40-byte header.
            alphaBitFields = true;
            return DibCompression::BitFields;
        default:
            throw EInvalidGraphic("unsupported bitmap compression");
    }
}

void CheckDepthForCompression(const DibInfo& info) {
    bool ok = true;
    switch (info.compression) {
        case DibCompression::Rgb:
            // A depth of 0 must stop here for uncompressed pixels, because IndexedRow divides by
            // the depth.
            ok = ValidBitCount(info.bitCount);
            break;
        case DibCompression::Rle8:
            ok = info.bitCount == 8;
            break;
        case DibCompression::Rle4:
            ok = info.bitCount == 4;
            break;
        case DibCompression::Rle24:
            ok = info.bitCount == 24;
            break;
        case DibCompression::BitFields:
            ok = info.bitCount == 16 || info.bitCount == 32;
            break;
        case DibCompression::Jpeg:
        case DibCompression::Png:
            // The header's depth is not tested for an embedded stream, so even 0 passes.
            break;
    }
    if (!ok) throw EInvalidGraphic("bit depth does not suit the compression");
    const bool rle = info.compression == DibCompression::Rle8 ||
                     info.compression == DibCompression::Rle4 ||
                     info.compression == DibCompression::Rle24;
    if (rle && info.topDown) throw EInvalidGraphic("run-length bitmaps cannot be top-down");
}

// The alpha mask is left at 0, so these pixels come out opaque unless the icon rule sets it later.
// At 16 bits each colour gets five bits and the top bit is ignored.
void SetDefaultMasks(DibInfo& info) {
    if (info.bitCount == 16) {
        info.masks[0] = 0x7C00;
        info.masks[1] = 0x03E0;
        info.masks[2] = 0x001F;
    } else if (info.bitCount == 32) {
        info.masks[0] = 0x00FF0000;
        info.masks[1] = 0x0000FF00;
        info.masks[2] = 0x000000FF;
    }
}

// The size fields are unsigned here, so a core bitmap is never top-down, and its compression keeps
// the default, Rgb.
void ReadCoreHeader(const ByteReader& data, DibInfo& info) {
    ByteReader r = data.Sub(info.headerOffset, kCoreHeader);
    r.Skip(4);
    info.width = r.U16();
    info.height = r.U16();
    if (r.U16() != 1) throw EInvalidGraphic("bitmap planes must be 1");
    info.bitCount = r.U16();
    info.core = true;
    info.paletteEntrySize = 3;
}

// Reads the fields every non-core header shares; returns the compression code.
uint32_t ReadCommonFields(const HeaderFields& f, DibInfo& info) {
    const int32_t width = static_cast<int32_t>(f.U32(4));
    int32_t height = static_cast<int32_t>(f.U32(8));
    if (width <= 0) throw EInvalidGraphic("bitmap width must be positive");
    // INT32_MIN is refused because its negation does not fit an int. Other negative heights are
    // flipped below: -200 means 200 rows stored top-down.
    if (height == 0 || height == INT32_MIN) throw EInvalidGraphic("bitmap has no height");
    if (f.U16(12) != 1) throw EInvalidGraphic("bitmap planes must be 1");
    info.width = width;
    info.topDown = height < 0;
    info.height = height < 0 ? -height : height;
    info.bitCount = f.U16(14);
    info.sizeImage = f.U32(20);
    return f.U32(16);
}

// Bit fields: in the header from V2 on, else as three (or four) masks after a 40-byte header.
size_t ReadMasks(const ByteReader& data, const HeaderFields& f, DibInfo& info,
                 bool alphaBitFields) {
    // The result is the number of mask bytes between the header and the palette: 0 when the masks
    // are implied or lie inside the header.
    if (info.compression != DibCompression::BitFields) {
        SetDefaultMasks(info);
        return 0;
    }
    if (info.headerSize >= kV2Header) {
        for (int i = 0; i < 3; ++i) info.masks[i] = f.U32(40 + 4 * i);
        // A 52-byte header ends where the alpha mask would begin, so its alpha mask stays 0.
        if (info.headerSize >= kV3Header) info.masks[3] = f.U32(52);
        return 0;
    }
    // Only a 40-byte header gets this far, as Os2Compression never returns BitFields. The masks
    // take 12 bytes, or 16 with alpha.
    const int count = alphaBitFields ? 4 : 3;
    ByteReader r = data.Sub(info.headerOffset + info.headerSize, 4 * size_t(count));
    for (int i = 0; i < count; ++i) info.masks[i] = r.U32();
    return 4 * size_t(count);
}

void ReadProfile(const HeaderFields& f, DibInfo& info) {
    if (info.headerSize < kV5Header || f.U32(56) != kProfileEmbedded) return;
    // The stored offset counts from the start of the bitmap header and is made absolute here.
    // ApplyProfile tests it against the data before use.
    info.profileOffset = info.headerOffset + f.U32(112);
    info.profileSize = f.U32(116);
}

void SetPalette(DibInfo& info, uint32_t colorsUsed) {
    if (info.Indexed()) {
        const uint32_t full = 1u << info.bitCount;
        // At 8 bits, 0 colours used means an implied 256, 16 means a declared 16, and 1000 is kept
        // as the count but not marked as declared.
        info.paletteCount = colorsUsed != 0 ? colorsUsed : full;
        // A length beyond what the depth can index is not taken at its word.
        info.paletteDeclared = !info.core && colorsUsed != 0 && colorsUsed <= full;
    } else {
        info.paletteCount = colorsUsed;
        info.paletteDeclared = colorsUsed != 0;
    }
}

}  // namespace

DibInfo ReadDibHeader(const ByteReader& data, size_t headerOffset, bool iconEntry) {
    DibInfo info;
    info.headerOffset = headerOffset;
    info.headerSize = data.Sub(headerOffset, 4).U32();
    uint32_t colorsUsed = 0;
    size_t maskBytes = 0;
    if (info.headerSize == kCoreHeader) {
        ReadCoreHeader(data, info);
    } else if (IsWindowsHeader(info.headerSize) || IsOs2Header(info.headerSize)) {
        ByteReader r = data.Sub(headerOffset, info.headerSize);
        const HeaderFields f(r.Bytes(info.headerSize), info.headerSize);
        const uint32_t compression = ReadCommonFields(f, info);
        bool alphaBitFields = false;
        info.compression = IsOs2Header(info.headerSize)
                               ? Os2Compression(compression)
                               : WindowsCompression(compression, info.bitCount, alphaBitFields);
        colorsUsed = f.U32(32);
        maskBytes = ReadMasks(data, f, info, alphaBitFields);
        ReadProfile(f, info);
    } else {
        throw EInvalidGraphic("unknown bitmap header size");
    }
    if (iconEntry) {
        // Halving comes before the size check, so the limits apply to the image without its mask:
        // a header height of 64 gives 32.
        info.height /= 2;
        if (info.compression != DibCompression::Rgb &&
            info.compression != DibCompression::BitFields)
            throw EInvalidGraphic("icon images must be uncompressed");
        // In an icon the fourth byte of a 32-bit pixel is alpha.
        if (info.bitCount == 32 && info.compression == DibCompression::Rgb)
            info.masks[3] = 0xFF000000u;
    }
    CheckDepthForCompression(info);
    CheckPictureSize(info.width, info.height);
    SetPalette(info, colorsUsed);
    // For a .bmp file whose 40-byte header starts at 14 and is followed by three masks, this is 14
    // + 40 + 12 = 66.
    info.paletteOffset = headerOffset + info.headerSize + maskBytes;
    return info;
}
