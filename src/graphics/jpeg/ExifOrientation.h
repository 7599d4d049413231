#pragma once

#include <QByteArray>

// The orientation a JPEG file's EXIF block asks the picture to be shown in: 1 (as stored) to 8,
// the TIFF values (2 mirrored, 3 half turn, 4 flipped, 5 transposed, 6 turned clockwise,
// 7 transverse, 8 turned anticlockwise). 1 when the file has no EXIF block, or one that is
// damaged or gives anything else: the file's own bytes are never trusted beyond their end.
int ExifOrientation(const QByteArray& jpeg);
