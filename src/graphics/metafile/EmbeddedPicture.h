#pragma once

#include <QImage>

#include "../ByteReader.h"

// Decodes a PNG or JPEG stream that a metafile carries inside a bitmap record, and the other
// compressed kinds (GIF, TIFF) that EMF+ images may hold. A PNG is walked chunk by chunk
// (lengths, names and checksums) before it reaches the PNG library, which reports damage on the
// standard error stream: a damaged picture is refused here quietly. Throws EInvalidGraphic.
QImage DecodeEmbeddedPicture(const ByteReader& data);

// Whether data is a PNG stream whose chunks are whole and sound, from IHDR to IEND.
bool PngChunksSound(const ByteReader& data);
