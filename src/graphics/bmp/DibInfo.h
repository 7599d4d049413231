#pragma once

#include <cstddef>
#include <cstdint>

enum class DibCompression { Rgb, Rle8, Rle4, Rle24, BitFields, Jpeg, Png };

// What a device-independent bitmap's header says, once read and checked. Offsets are absolute
// in the data the header was read from.
struct DibInfo {
    uint32_t headerSize = 0;
    bool core = false;  // OS/2 1.x header: 16-bit sizes, 3-byte palette entries
    int width = 0;
    int height = 0;  // absolute; an icon's header height is already halved
    bool topDown = false;
    int bitCount = 0;
    DibCompression compression = DibCompression::Rgb;
    uint32_t sizeImage = 0;
    // Red, green, blue and alpha masks of 16- and 32-bit pixels (defaults filled in for BI_RGB);
    // an alpha mask of 0 means the pixels carry no alpha.
    uint32_t masks[4] = {};

    // An ICC profile embedded in a V5 header (profileSize 0: none).
    size_t profileOffset = 0;
    uint32_t profileSize = 0;

    size_t headerOffset = 0;
    size_t paletteOffset = 0;
    size_t paletteEntrySize = 4;
    // Palette entries the header declares or implies (for more than 8 bits, those to skip).
    uint64_t paletteCount = 0;
    // Whether the header states the palette's length (rather than implying it from the depth).
    bool paletteDeclared = false;

    // Where the palette ends: the pixels follow it unless a file header says otherwise.
    uint64_t PaletteEnd() const { return paletteOffset + paletteCount * paletteEntrySize; }
    bool Indexed() const {
        return bitCount <= 8 && compression != DibCompression::Jpeg &&
               compression != DibCompression::Png;
    }
};
