// Feeds arbitrary bytes to the metafile reader and converts what loads to a placeable Windows
// metafile, as saving under a ".wmf" name does; the written file must load again and draw. A
// conversion may refuse cleanly; a file written that its own reader refuses is a fault.
#include <cstdio>

#include "fuzz_draw.h"
#include "graphics/Exception.h"
#include "graphics/metafile/TMetafile.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    FuzzStartGui(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QByteArray written;
    try {
        const TMetafile metafile(
            QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
        written = metafile.ToPlaceableWmf();
    } catch (const std::exception&) {
        return 0;
    }
    try {
        const TMetafile back(written);
        if (back.Enhanced()) throw EInvalidGraphic(QStringLiteral("read back as enhanced"));
        FuzzDraw(back);
    } catch (const EInvalidGraphic& e) {
        std::fprintf(stderr, "the written metafile does not load again: %s\n",
                     qPrintable(e.Message()));
        std::abort();
    }
    return 0;
}
