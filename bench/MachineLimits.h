#pragma once

#include <string>
#include <vector>

// What the machine itself can do on a folder's files, measured with the bare libjpeg-turbo decode
// (through the program's JpegSession, nothing around it), so that the program's figures can be
// given as ratios that hold on a noisy machine.
struct MachineLimits {
    double readSeconds = 0;          // reading every file (page cache warm)
    double reducedOneThread = 0;     // JPEG: decode sum at the reduced scale, one thread
    double reducedAllCores = 0;      // same, all cores
    double fullOneThread = 0;        // JPEG: decode sum at full size, one thread
    double fullAllCores = 0;         // same, all cores
    double bmpConvertOneThread = 0;  // BMP: reading and converting to 32-bit pixels
    // BMP: reading every file into memory already touched and one pass over its rows that
    // reduces them to the rendition's size, all cores.
    double bmpReduceAllCores = 0;
    // Metafiles: making each picture with its rendition from bytes in memory, all cores.
    double metafileRenditionAllCores = 0;
    int scaleDenom = 1;  // the reduced scale used: 1/scaleDenom
    unsigned long long totalBytes = 0;
};

// The reduced scale that a rendition of longest side `side` needs for a picture of w × h.
int ReducedScaleDenom(int w, int h, int side);

// One file's full-size decode (or BMP conversion) from memory: the first into a fresh buffer,
// then the median of three into that buffer again.
struct OneFile {
    double fresh = 0;
    double mapped = 0;
};
OneFile MeasureOneFile(const std::string& file);

// The folder's kind, by its first file: "jpeg", "bmp", "metafile" or "other".
std::string FolderKind(const std::vector<std::string>& files);

MachineLimits MeasureMachineLimits(const std::vector<std::string>& files, int renditionSide);
