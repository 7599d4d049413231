// Feeds arbitrary bytes to the thumbnail cache's PNG reader: it must refuse them or decode them,
// never crash, and never write to the terminal.
#include <cstddef>
#include <cstdint>

#include "graphics/Limits.h"
#include "graphics/thumbnails/ThumbnailPng.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const auto png = ReadThumbnailPng(bytes, Limits::kMaxThumbnailSide);
    if (png) (void)png->Text("Thumb::URI");
    return 0;
}
