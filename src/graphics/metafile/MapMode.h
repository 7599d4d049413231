#pragma once

#include <cstdint>

// Map modes: how logical units become device units.
namespace mapmode {

// The map modes of SetMapMode.
enum Mode : int {
    Text = 1,
    LoMetric = 2,
    HiMetric = 3,
    LoEnglish = 4,
    HiEnglish = 5,
    Twips = 6,
    Isotropic = 7,
    Anisotropic = 8,
};
// The name for diagnostics ("?" for an unknown value).
const char* Name(uint32_t value);

// How ModifyWorldTransform combines its matrix with the world transform.
enum WorldModify : int {
    Identity = 1,
    LeftMultiply = 2,
    RightMultiply = 3,
    Set = 4,
};
// The name for diagnostics ("?" for an unknown value).
const char* WorldModifyName(uint32_t value);

}  // namespace mapmode
