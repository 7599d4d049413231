#pragma once

#include <QImage>
#include <cstddef>
#include <cstdint>

// Decodes a PNG or JPEG stream held inside a bitmap, an icon or a metafile ("png" or "jpeg"; other
// names go to Qt's reader of that format): PNG through libpng within the picture limits, JPEG
// through the JPEG kind's decoder. The size the stream declares passes the picture limits before
// it is decoded. The result is RGB32, or ARGB32 when the stream has transparency. Throws
// EInvalidGraphic.
QImage DecodeEmbeddedImage(const uint8_t* data, size_t size, const char* format);
