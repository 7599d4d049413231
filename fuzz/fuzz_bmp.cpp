// Feeds arbitrary bytes to the bmp reader: it must fail cleanly or decode, never crash.
#include <QByteArray>
#include <cstddef>
#include <cstdint>
#include <exception>

#include "graphics/TPicture.h"
#include "fuzz_draw.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        auto graphic = TPicture::LoadGraphic("bmp", QByteArray(reinterpret_cast<const char*>(data),
                                                             static_cast<qsizetype>(size)));
        FuzzDraw(*graphic);
    } catch (const std::exception&) {
    }
    return 0;
}
