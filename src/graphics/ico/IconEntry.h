#pragma once

#include <cstddef>

// One image of an icon file, as its data (not the directory, which often errs) describes it.
struct IconEntry {
    size_t offset = 0;  // in the file
    size_t size = 0;    // what the directory gives; cut at the end of the file once checked
    bool png = false;
    int width = 0;
    int height = 0;
    int bitsPerPixel = 0;
};
