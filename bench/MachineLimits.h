#pragma once

#include <string>
#include <vector>

// What the machine itself can do on a folder's files, measured with libjpeg-turbo directly (no
// code of ours), so that the program's figures can be given as ratios that hold on a noisy
// machine.
struct MachineLimits {
    double readSeconds = 0;          // reading every file (page cache warm)
    double reducedOneThread = 0;     // JPEG: decode sum at the reduced scale, one thread
    double reducedAllCores = 0;      // same, all cores
    double fullOneThread = 0;        // JPEG: decode sum at full size, one thread
    double fullAllCores = 0;         // same, all cores
    double bmpConvertOneThread = 0;  // BMP: reading and converting to 32-bit pixels
    // The first file alone, from memory, at full size: into memory already mapped (the best the
    // machine does), and into a fresh buffer whose pages the kernel must first map.
    double oneFull = 0;
    double oneFullFresh = 0;
    int scaleDenom = 1;  // the reduced scale used: 1/scaleDenom
    unsigned long long totalBytes = 0;
};

// The reduced scale that a rendition of longest side `side` needs for a picture of w × h.
int ReducedScaleDenom(int w, int h, int side);

MachineLimits MeasureMachineLimits(const std::vector<std::string>& files, int renditionSide);
