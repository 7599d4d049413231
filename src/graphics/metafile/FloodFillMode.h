#pragma once

#include <cstdint>

// How a flood fill finds the area it fills (ExtFloodFill's mode).
namespace floodfill {

enum Mode : uint32_t {
    Border = 0,   // up to pixels of the colour
    Surface = 1,  // across pixels of the colour
};

}  // namespace floodfill
