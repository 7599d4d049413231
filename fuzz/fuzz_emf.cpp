// Feeds arbitrary bytes to the metafile reader as a .emf file: it must fail cleanly or draw,
// never crash or hang.
#include <QByteArray>
#include <QGuiApplication>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>

#include "fuzz_draw.h"
#include "graphics/TPicture.h"

// Drawing text needs a GUI application; the fuzzer runs without a display.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static QGuiApplication* app = new QGuiApplication(*argc, *argv);
    (void)app;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        auto graphic = TPicture::LoadGraphic(
            "emf", QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
        FuzzDraw(*graphic);
    } catch (const std::exception&) {
    }
    return 0;
}
