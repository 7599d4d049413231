#pragma once

#include <QByteArray>
#include <cstdint>

// Appends little-endian integers, as the bitmap and icon formats store them.
inline void Put16(QByteArray& b, uint16_t v) {
    b.append(char(v & 0xFF)).append(char(v >> 8));
}
inline void Put32(QByteArray& b, uint32_t v) {
    Put16(b, uint16_t(v & 0xFFFF));
    Put16(b, uint16_t(v >> 16));
}
