/*
 * Lists the images of an icon file in two stages. ReadIconDirectory takes only offsets and sizes
 * from the directory, unchecked; ReadIconEntryHeader later checks one entry against the file and
 * fills in its kind, size and depth from the image's own header. The split lets a caller drop one
 * bad image and keep the rest.
 */
#include "IconDirectory.h"

#include <algorithm>

#include "../Exception.h"
#include "../Limits.h"
#include "../bmp/DibHeader.h"
#include "PngHeader.h"

namespace {

constexpr size_t kDirectoryHeader = 6;
constexpr size_t kDirectoryEntry = 16;

// Consumes exactly 16 bytes (8 + 4 + 4), so repeated calls walk the directory.
IconEntry ReadEntry(ByteReader& dir) {
    dir.Skip(8);  // width, height, colours, reserved, planes, bit count: the image says better
    const uint32_t bytes = dir.U32();
    const uint32_t offset = dir.U32();
    IconEntry entry;
    entry.offset = offset;
    entry.size = bytes;
    return entry;
}

}  // namespace

void ReadIconEntryHeader(const ByteReader& file, IconEntry& entry) {
    // Must precede the subtraction below, which would wrap around for an offset past the end.
    if (entry.offset >= file.Size()) throw EInvalidGraphic("icon image lies beyond the file");
    entry.size = std::min<size_t>(entry.size, file.Size() - entry.offset);
    const ByteReader data = file.Sub(entry.offset, entry.size);
    if (IsPng(data)) {
        const PngHeader png = ReadPngHeader(data);
        // DecodeIconImage chooses its decoder by this flag.
        entry.png = true;
        entry.width = png.width;
        entry.height = png.height;
        entry.bitsPerPixel = png.bitsPerPixel;
    } else {
        const DibInfo info = ReadDibHeader(data, 0, true);
        entry.width = info.width;
        entry.height = info.height;
        entry.bitsPerPixel = info.bitCount;
    }
}

std::vector<IconEntry> ReadIconDirectory(const ByteReader& file) {
    ByteReader head = file.Sub(0, kDirectoryHeader);
    const uint16_t reserved = head.U16();
    const uint16_t type = head.U16();
    const uint16_t count = head.U16();
    if (reserved != 0 || (type != 1 && type != 2)) throw EInvalidGraphic("not an icon file");
    if (count == 0 || count > Limits::kMaxIconEntries)
        throw EInvalidGraphic("icon file has no usable number of images");
    ByteReader dir = file.Sub(kDirectoryHeader, count * kDirectoryEntry);
    std::vector<IconEntry> entries;
    entries.reserve(count);
    // Entries keep the directory's order, which TIcon relies on when it stores an index.
    for (uint16_t i = 0; i < count; ++i) entries.push_back(ReadEntry(dir));
    return entries;
}
