// Feeds arbitrary bytes to the metafile reader as a .emf file: it must fail cleanly or draw,
// never crash or hang.
#include "fuzz_draw.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    FuzzStartGui(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return FuzzLoadAndDraw("emf", data, size);
}
