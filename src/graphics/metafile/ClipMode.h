#pragma once

#include <cstdint>

// How a new region combines with the clip.
namespace clipmode {

// The region modes of SelectClipRgn, SelectClipPath and ExtSelectClipRgn.
enum Mode : int {
    And = 1,
    Or = 2,
    Xor = 3,
    Diff = 4,
    Copy = 5,
};
// The name for diagnostics ("?" for an unknown value).
const char* Name(uint32_t value);

}  // namespace clipmode
