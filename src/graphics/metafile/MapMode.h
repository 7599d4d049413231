#pragma once

#include <cstdint>

#include "EnumNames.h"

// Map modes: how logical units become device units.
namespace mapmode {

// The map modes of SetMapMode.
#define ZORVI_MAPMODE_MODE(X) \
    X(Text, 1)                \
    X(LoMetric, 2)            \
    X(HiMetric, 3)            \
    X(LoEnglish, 4)           \
    X(HiEnglish, 5)           \
    X(Twips, 6)               \
    X(Isotropic, 7)           \
    X(Anisotropic, 8)
enum Mode : int { ZORVI_MAPMODE_MODE(ZORVI_ENUMERATOR) };
inline constexpr Mode kModeValues[] = {ZORVI_MAPMODE_MODE(ZORVI_ENUM_VALUE)};
// The name for diagnostics ("?" for an unknown value).
const char* Name(uint32_t value);

// How ModifyWorldTransform combines its matrix with the world transform.
#define ZORVI_MAPMODE_WORLD_MODIFY(X) \
    X(Identity, 1)                    \
    X(LeftMultiply, 2)                \
    X(RightMultiply, 3)               \
    X(Set, 4)
enum WorldModify : int { ZORVI_MAPMODE_WORLD_MODIFY(ZORVI_ENUMERATOR) };
inline constexpr WorldModify kWorldModifyValues[] = {ZORVI_MAPMODE_WORLD_MODIFY(ZORVI_ENUM_VALUE)};
// The name for diagnostics ("?" for an unknown value).
const char* WorldModifyName(uint32_t value);

}  // namespace mapmode
