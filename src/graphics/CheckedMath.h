#pragma once

#include <cstddef>
#include <cstdint>

#include "Exception.h"

// Size arithmetic on outside input: every product and sum that sizes memory or an offset
// goes through these, which fail instead of wrapping.
template <typename T>
T CheckedMul(T a, T b) {
    T out;
    if (__builtin_mul_overflow(a, b, &out)) throw EInvalidGraphic("size overflow");
    return out;
}

template <typename T>
T CheckedAdd(T a, T b) {
    T out;
    if (__builtin_add_overflow(a, b, &out)) throw EInvalidGraphic("size overflow");
    return out;
}

// Fails unless width × height is a picture the readers may allocate.
void CheckPictureSize(int64_t width, int64_t height);
