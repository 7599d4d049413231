// Feeds arbitrary bytes to the jpeg reader: it must fail cleanly or decode, never crash.
#include "fuzz_draw.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return FuzzLoadAndDraw("jpeg", data, size);
}
