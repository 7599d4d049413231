#include "BmpFile.h"

#include <algorithm>

#include "../ByteReader.h"
#include "../Exception.h"
#include "DibDecoder.h"
#include "DibHeader.h"
#include "DibPixels.h"

namespace {

constexpr size_t kFileHeader = 14;

// An OS/2 bitmap array ("BA") holds bitmaps one after another; the first is shown. Offsets
// inside it count from the start of the file.
size_t FileHeaderOffset(const ByteReader& data) {
    ByteReader r = data.Sub(0, 2);
    const uint8_t* magic = r.Bytes(2);
    if (magic[0] == 'B' && magic[1] == 'A') return kFileHeader;
    return 0;
}

struct Layout {
    DibInfo info;
    size_t pixelOffset = 0;
    uint64_t paletteEnd = 0;
};

// The file header's pixel offset is taken unless it plainly lies: pointing into the headers,
// past the end of the file, or into a palette whose length the header states. An offset that
// falls inside a palette of implied length means the palette is short (as OS/2 files have it).
Layout ReadLayout(const ByteReader& data) {
    const size_t at = FileHeaderOffset(data);
    ByteReader header = data.Sub(at, kFileHeader);
    const uint8_t* magic = header.Bytes(2);
    if (magic[0] != 'B' || magic[1] != 'M') throw EInvalidGraphic("not a bitmap file");
    header.Skip(8);  // file size and two reserved words: often wrong, never needed
    const uint32_t offBits = header.U32();

    Layout layout;
    layout.info = ReadDibHeader(data, at + kFileHeader, false);
    const uint64_t paletteEnd = layout.info.PaletteEnd();
    const bool lies = offBits < layout.info.paletteOffset || offBits >= data.Size() ||
                      (layout.info.paletteDeclared && offBits < paletteEnd);
    if (lies) {
        if (paletteEnd >= data.Size()) throw EInvalidGraphic("bitmap has no pixel data");
        layout.pixelOffset = size_t(paletteEnd);
        layout.paletteEnd = paletteEnd;
    } else {
        layout.pixelOffset = offBits;
        layout.paletteEnd = std::min<uint64_t>(paletteEnd, offBits);
    }
    return layout;
}

}  // namespace

QImage DecodeBmpFile(const QByteArray& bytes) {
    const ByteReader data(bytes);
    const Layout layout = ReadLayout(data);
    QImage image = DecodeDibPixels(data, layout.info, layout.pixelOffset, layout.paletteEnd);
    // Some writers fill the alpha mask's bits with zeros: such a picture is meant opaque.
    if (image.format() == QImage::Format_ARGB32 && AllTransparent(image)) image = MakeOpaque(image);
    return image;
}

QSize ReadBmpSize(const QByteArray& bytes) {
    const ByteReader data(bytes);
    const Layout layout = ReadLayout(data);
    return QSize(layout.info.width, layout.info.height);
}

QImage DecodeBmpReduced(const QByteArray& bytes, int side, QSize& fullSize) {
    const ByteReader data(bytes);
    const Layout layout = ReadLayout(data);
    fullSize = QSize(layout.info.width, layout.info.height);
    if (fullSize.width() <= side && fullSize.height() <= side) return QImage();
    const QSize size = fullSize.scaled(side, side, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
    return ReduceDibPixels(data, layout.info, layout.pixelOffset, layout.paletteEnd, size);
}
