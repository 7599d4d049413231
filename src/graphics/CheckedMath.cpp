/*
 * Rejects pictures that are empty or exceed the side or pixel limit.
 */
#include "CheckedMath.h"

#include "Limits.h"

void CheckPictureSize(int64_t width, int64_t height) {
    if (width <= 0 || height <= 0) throw EInvalidGraphic("picture has no size");
    if (width > Limits::kMaxSide || height > Limits::kMaxSide)
        throw EInvalidGraphic("picture too large");
    // Both sides are positive here, so the unsigned casts keep their values.
    if (static_cast<uint64_t>(width) * static_cast<uint64_t>(height) > Limits::kMaxPixels)
        throw EInvalidGraphic("picture too large");
}
