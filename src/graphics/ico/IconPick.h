#pragma once

#include <cstddef>
#include <vector>

#include "IconEntry.h"

// The image to show at side × side: the one whose size is closest (the least |w - side| +
// |h - side|), then the one with the most bits per pixel, then the larger (shrinking looks better
// than enlarging), then the first. entries must not be empty.
size_t PickIconEntry(const std::vector<IconEntry>& entries, int side);
