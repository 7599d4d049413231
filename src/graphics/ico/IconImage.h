#pragma once

#include <QImage>

#include "../ByteReader.h"
#include "IconEntry.h"

// Decodes one image of an icon file at its own size, as ARGB32 (not premultiplied). A bitmap
// image is its colour (XOR) image with the AND mask below it: 32-bit images carry alpha, and
// their mask counts only when every alpha is 0; for the other depths the mask's set bits are
// transparent. The mask may be cut short (its missing rows are opaque); the colour image may
// not. Throws EInvalidGraphic.
QImage DecodeIconImage(const ByteReader& file, const IconEntry& entry);
