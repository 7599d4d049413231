/*
 * Checks each colour mask and turns it into a shift, a maximum and, for channels up to 8 bits
 * wide, a table of scaled values.
 */
#include "DibBitfields.h"

#include <bit>

#include "../Exception.h"

DibBitfields::Channel DibBitfields::MakeChannel(uint32_t mask, int bitCount) {
    Channel c;
    c.mask = mask;
    if (mask == 0) return c;  // an absent channel reads as 0
    if (bitCount < 32 && (mask >> bitCount) != 0)
        throw EInvalidGraphic("bit field reaches beyond the pixel");
    c.shift = std::countr_zero(mask);
    const uint32_t run = mask >> c.shift;
    // Adding 1 to an unbroken run clears all its bits: 0x1F & 0x20 is 0, but 0x1D & 0x1E is not.
    if ((run & (run + 1)) != 0) throw EInvalidGraphic("bit field is not contiguous");
    c.max = run;
    if (c.max <= 255)
        for (uint32_t v = 0; v <= c.max; ++v)
            c.small[v] = static_cast<uint8_t>((v * 255 + c.max / 2) / c.max);
    return c;
}

DibBitfields::DibBitfields(const DibInfo& info) {
    for (int i = 0; i < 4; ++i) channels_[i] = MakeChannel(info.masks[i], info.bitCount);
}
