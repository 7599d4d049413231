#pragma once

#include <cstddef>

#include "../ByteReader.h"
#include "DibInfo.h"

// Reads and checks the header that starts at headerOffset in data: the OS/2 1.x core header,
// OS/2 2.x headers of 16 to 64 bytes, and the Windows info, V2, V3, V4 and V5 headers, with the
// bit fields that follow a 40-byte header. The picture's size has passed the limits when this
// returns. For an icon entry the header height covers the image and its mask and is halved.
// Throws EInvalidGraphic.
DibInfo ReadDibHeader(const ByteReader& data, size_t headerOffset, bool iconEntry);
