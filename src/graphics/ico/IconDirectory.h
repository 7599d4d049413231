#pragma once

#include <vector>

#include "../ByteReader.h"
#include "IconEntry.h"

// Reads an icon (type 1) or cursor (type 2) directory: where each image lies. Throws
// EInvalidGraphic when the directory itself is damaged.
std::vector<IconEntry> ReadIconDirectory(const ByteReader& file);

// Reads the header of one image, which gives its real size and depth (the directory's are
// often wrong), checked against the limits. Throws EInvalidGraphic.
void ReadIconEntryHeader(const ByteReader& file, IconEntry& entry);
