#pragma once

#include <QByteArray>
#include <cstdint>
#include <cstring>

// Appends little-endian integers (and floats), as the bitmap, icon and metafile formats store
// them. Negative values go as their two's complement.
inline void Put16(QByteArray& b, uint16_t v) {
    b.append(char(v & 0xFF)).append(char(v >> 8));
}
inline void Put32(QByteArray& b, uint32_t v) {
    Put16(b, uint16_t(v & 0xFFFF));
    Put16(b, uint16_t(v >> 16));
}
inline void PutF(QByteArray& b, float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    Put32(b, u);
}
