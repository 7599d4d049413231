/*
 * Tells the kind of a compressed picture from its leading bytes and sends it to a decoder. PNG and
 * JPEG go to DecodeEmbeddedImage, a PNG after PngChunksSound has accepted it; GIF and TIFF go
 * through QImageReader, with their size checked before the pixels are decoded. Other signatures
 * end in EInvalidGraphic.
 */
#include "EmbeddedPicture.h"

#include <QBuffer>
#include <QImageReader>
#include <array>
#include <cstring>

#include "../CheckedMath.h"
#include "../Exception.h"
#include "../bmp/DibEmbedded.h"

namespace {

constexpr uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
constexpr uint32_t kIhdr = 0x49484452, kIdat = 0x49444154, kIend = 0x49454e44;
constexpr uint32_t kMaxChunks = 1u << 20;

// CRC-32 by table, one byte at a time, with the reflected polynomial that PNG uses. Because crc is
// inverted on entry and on return, an earlier result can be passed in to go on over more data.
uint32_t Crc32(const uint8_t* data, size_t size, uint32_t crc = 0) {
    static const std::array<uint32_t, 256> kTable = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xedb88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    crc = ~crc;
    for (size_t i = 0; i < size; ++i) crc = kTable[(crc ^ data[i]) & 0xff] ^ (crc >> 8);
    return ~crc;
}

bool IsChunkLetter(uint8_t c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// The size test comes first, so that memcmp does not read past data shorter than the signature.
bool StartsWith(const ByteReader& data, const uint8_t* magic, size_t size) {
    return data.Size() >= size && std::memcmp(data.Data(), magic, size) == 0;
}

}  // namespace

bool PngChunksSound(const ByteReader& data) {
    if (!StartsWith(data, kPngSignature, sizeof kPngSignature)) return false;
    ByteReader r = data;
    r.Seek(sizeof kPngSignature);
    bool sawData = false;
    for (uint32_t n = 0; n < kMaxChunks; ++n) {
        // The smallest chunk takes 12 bytes: length, name and checksum of four bytes each, with no
        // data.
        if (!r.Has(12)) return false;
        const size_t start = r.Pos();
        const uint32_t length = r.U32BE();
        const uint8_t* name = data.Data() + r.Pos();
        const uint32_t type = r.U32BE();
        // PNG limits a length to 31 bits. Widening it before adding the checksum's four bytes
        // keeps the sum from wrapping.
        if (length > 0x7fffffffu || !r.Has(static_cast<size_t>(length) + 4)) return false;
        for (int i = 0; i < 4; ++i)
            if (!IsChunkLetter(name[i])) return false;
        // Refuses both a stream that starts with another chunk and a second IHDR later on.
        if ((n == 0) != (type == kIhdr)) return false;
        r.Skip(length);
        const uint32_t crc = r.U32BE();
        // The checksum covers the name and the data but not the length, hence the start four bytes
        // into the chunk.
        if (crc != Crc32(data.Data() + start + 4, static_cast<size_t>(length) + 4)) return false;
        if (type == kIdat) sawData = true;
        // The walk ends at IEND, whatever bytes follow it; without an IDAT before it there is no
        // picture to decode.
        if (type == kIend) return sawData;
    }
    return false;
}

QImage DecodeEmbeddedPicture(const ByteReader& data) {
    static constexpr uint8_t kJpeg[3] = {0xff, 0xd8, 0xff};
    if (StartsWith(data, kPngSignature, sizeof kPngSignature)) {
        if (!PngChunksSound(data)) throw EInvalidGraphic("embedded PNG picture is damaged");
        return DecodeEmbeddedImage(data.Data(), data.Size(), "png");
    }
    if (StartsWith(data, kJpeg, sizeof kJpeg))
        return DecodeEmbeddedImage(data.Data(), data.Size(), "jpeg");
    static constexpr uint8_t kGif[4] = {'G', 'I', 'F', '8'};
    static constexpr uint8_t kTiffLe[4] = {'I', 'I', 42, 0};
    static constexpr uint8_t kTiffBe[4] = {'M', 'M', 0, 42};
    const char* format = StartsWith(data, kGif, 4)                                      ? "gif"
                         : StartsWith(data, kTiffLe, 4) || StartsWith(data, kTiffBe, 4) ? "tiff"
                                                                                        : nullptr;
    if (!format) throw EInvalidGraphic("embedded picture of an unknown kind");
    QBuffer buffer;
    buffer.setData(QByteArray(reinterpret_cast<const char*>(data.Data()),
                              static_cast<qsizetype>(data.Size())));
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    reader.setDecideFormatFromContent(false);
    // The size comes from the picture's header, so an oversized one is refused before memory is
    // taken for its pixels.
    const QSize size = reader.size();
    if (!size.isValid()) throw EInvalidGraphic("embedded picture unreadable");
    CheckPictureSize(size.width(), size.height());
    QImage img = reader.read();
    if (img.isNull()) throw EInvalidGraphic("embedded picture unreadable");
    return img;
}
