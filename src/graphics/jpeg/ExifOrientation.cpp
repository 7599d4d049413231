#include "ExifOrientation.h"

#include <cstring>

#include "../ByteReader.h"
#include "../Exception.h"

namespace {

constexpr uint8_t kSos = 0xDA;
constexpr uint8_t kEoi = 0xD9;
constexpr uint8_t kApp1 = 0xE1;
constexpr uint16_t kOrientationTag = 0x0112;
constexpr uint16_t kShort = 3;

// Reads the byte order the TIFF header chose.
class TiffReader {
  public:
    TiffReader(ByteReader tiff, bool bigEndian) : tiff_(tiff), bigEndian_(bigEndian) {}
    void Seek(size_t pos) { tiff_.Seek(pos); }
    uint16_t U16() { return bigEndian_ ? tiff_.U16BE() : tiff_.U16(); }
    uint32_t U32() { return bigEndian_ ? tiff_.U32BE() : tiff_.U32(); }
    bool Has(size_t n) const { return tiff_.Has(n); }

  private:
    ByteReader tiff_;
    bool bigEndian_;
};

// The orientation tag of IFD0 in a TIFF block. Only IFD0 is read, and the chain of IFDs after it
// is never followed, so a block whose offsets loop cannot make this loop.
int OrientationInTiff(ByteReader tiff) {
    const uint8_t* order = tiff.Bytes(2);
    bool bigEndian;
    if (order[0] == 'I' && order[1] == 'I')
        bigEndian = false;
    else if (order[0] == 'M' && order[1] == 'M')
        bigEndian = true;
    else
        return 1;
    TiffReader reader(tiff, bigEndian);
    if (reader.U16() != 42) return 1;
    reader.Seek(reader.U32());
    const uint16_t count = reader.U16();
    // A count of more entries than the block holds is damage, and says nothing to trust.
    if (!reader.Has(size_t{count} * 12)) return 1;
    for (uint16_t i = 0; i < count; ++i) {
        const uint16_t tag = reader.U16();
        const uint16_t type = reader.U16();
        const uint32_t values = reader.U32();
        const uint16_t value = reader.U16();
        reader.U16();
        if (tag != kOrientationTag) continue;
        if (type != kShort || values != 1 || value < 1 || value > 8) return 1;
        return value;
    }
    return 1;
}

int FindOrientation(ByteReader file) {
    if (file.U8() != 0xFF || file.U8() != 0xD8) return 1;
    // Marker segments up to the first scan; the EXIF block is one of the first few. Every step
    // moves forward, so a damaged file ends the walk at its end at the latest.
    for (;;) {
        if (file.U8() != 0xFF) return 1;
        uint8_t marker = file.U8();
        while (marker == 0xFF) marker = file.U8();  // fill bytes
        if (marker == kSos || marker == kEoi) return 1;
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue;  // no length
        const uint16_t length = file.U16BE();
        if (length < 2) return 1;
        ByteReader segment = file.Sub(file.Pos(), length - 2u);
        file.Skip(length - 2u);
        if (marker != kApp1 || !segment.Has(6)) continue;
        if (std::memcmp(segment.Bytes(6), "Exif\0\0", 6) != 0) continue;
        return OrientationInTiff(segment.From(segment.Pos()));
    }
}

}  // namespace

int ExifOrientation(const QByteArray& jpeg) {
    try {
        return FindOrientation(ByteReader(jpeg));
    } catch (const EInvalidGraphic&) {
        return 1;
    }
}
