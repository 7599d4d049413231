#pragma once

#include <cstdint>

#include "EnumNames.h"

// How a new region combines with the clip.
namespace clipmode {

// The region modes of SelectClipRgn, SelectClipPath and ExtSelectClipRgn.
#define ZORVI_CLIPMODE_MODE(X) \
    X(And, 1)                  \
    X(Or, 2)                   \
    X(Xor, 3)                  \
    X(Diff, 4)                 \
    X(Copy, 5)
enum Mode : int { ZORVI_CLIPMODE_MODE(ZORVI_ENUMERATOR) };
inline constexpr Mode kModeValues[] = {ZORVI_CLIPMODE_MODE(ZORVI_ENUM_VALUE)};
// The name for diagnostics ("?" for an unknown value).
const char* Name(uint32_t value);

}  // namespace clipmode
