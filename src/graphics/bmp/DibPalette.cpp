/*
 * Reads palette entries, stored as blue, green, red, into a table filled with black first, so that
 * an index without a stored entry still has a colour.
 */
#include "DibPalette.h"

#include <algorithm>

DibPalette ReadDibPalette(const ByteReader& data, const DibInfo& info, uint64_t end) {
    DibPalette palette;
    palette.fill(qRgb(0, 0, 0));
    if (!info.Indexed()) return palette;
    end = std::min<uint64_t>(end, data.Size());
    if (end <= info.paletteOffset) return palette;
    // Only whole entries count: 50 bytes at 4 bytes each give 12.
    const uint64_t room = (end - info.paletteOffset) / info.paletteEntrySize;
    const uint64_t wanted = std::min<uint64_t>(info.paletteCount, uint64_t{1} << info.bitCount);
    const size_t count = static_cast<size_t>(std::min(room, wanted));
    ByteReader r = data.Sub(info.paletteOffset, count * info.paletteEntrySize);
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* e = r.Bytes(info.paletteEntrySize);
        palette[i] = qRgb(e[2], e[1], e[0]);
    }
    return palette;
}
