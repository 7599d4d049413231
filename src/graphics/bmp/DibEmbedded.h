#pragma once

#include <QImage>
#include <cstddef>
#include <cstdint>

// Decodes a PNG or JPEG stream held inside a bitmap or an icon ("png" or "jpeg"): PNG through
// Qt's reader, JPEG through the JPEG kind's decoder. The size the stream declares passes the
// picture limits before it is decoded. The result is RGB32, or
// ARGB32 when the stream has alpha. Throws EInvalidGraphic.
QImage DecodeEmbeddedImage(const uint8_t* data, size_t size, const char* format);
