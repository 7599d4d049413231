#pragma once

#include <cstddef>
#include <cstdint>

// Every limit that the readers enforce on outside input lives here.
namespace Limits {

// Largest picture, in pixels, that any reader will allocate for.
inline constexpr uint64_t kMaxPixels = uint64_t{1} << 28;
// Largest side of a picture; keeps every row and offset computation inside 32 bits.
inline constexpr uint32_t kMaxSide = 1u << 17;
// Largest file that is read into memory.
inline constexpr uint64_t kMaxFileSize = uint64_t{1} << 30;
// Longest side of the reduced rendition that a picture keeps for drawing small.
inline constexpr int kRenditionSide = 256;
// A picture drawn at a cell's size is kept for the next paint up to this many pixels: bigger
// drawings would hold memory for one paint's sake.
inline constexpr int64_t kKeptScaledPixels = 512 * 512;
// Full-size pixels kept for pictures drawn at or near full size (bytes, all pictures together).
inline constexpr uint64_t kFullPixelCacheBytes = uint64_t{384} << 20;

// Run-length bitmaps: a picture may claim at most this many pixels per byte of its codes (a
// run of 255 pixels takes two bytes; skips can claim far more), or kRleFreePixels whatever its
// data, so that a few bytes cannot make the reader take a gigabyte.
inline constexpr uint64_t kMaxRlePixelsPerByte = 1024;
inline constexpr uint64_t kRleFreePixels = uint64_t{1} << 22;

// Icons.
inline constexpr uint32_t kMaxIconEntries = 512;
inline constexpr int kIconSize = 32;
// Pixels decoded for all the images of one icon file together.
inline constexpr uint64_t kMaxIconPixels = uint64_t{1} << 24;

// Entries of the desktop's thumbnail cache: largest entry file read, and longest side of any
// entry (the largest size folder of the cache).
inline constexpr uint64_t kMaxThumbnailFileSize = uint64_t{32} << 20;
inline constexpr int kMaxThumbnailSide = 1024;

// PNG streams (thumbnail cache entries, icon images, pictures inside bitmaps and metafiles):
// memory for one chunk (text, colour profile), also once decompressed, and the number of
// ancillary chunks kept: a few damaged bytes cannot make the reader take gigabytes.
inline constexpr size_t kMaxPngChunkBytes = size_t{4} << 20;
inline constexpr uint32_t kMaxPngChunks = 1000;

// JPEG. Memory libjpeg may take for its own buffers (a progressive picture keeps all its
// coefficients: about 2 bytes per sample).
inline constexpr long kMaxJpegDecoderMemory = long{1} << 30;
// Scans in one file; damaged progressive files can repeat scans without end.
inline constexpr int kMaxJpegScans = 500;
// Decoding work across all scans, in passes over the whole picture, plus a fixed allowance so
// that small pictures with many scans still load.
inline constexpr uint64_t kMaxJpegPasses = 64;
inline constexpr uint64_t kJpegBlockAllowance = uint64_t{1} << 22;

// Metafiles.
inline constexpr uint64_t kMaxMetafileRecords = 4'000'000;
inline constexpr uint32_t kMaxMetafileObjects = 65'535;
inline constexpr uint32_t kMaxMetafileSaveDepth = 1024;
inline constexpr uint64_t kMaxMetafilePoints = 16'000'000;
inline constexpr uint64_t kMaxMetafileDrawPixels = uint64_t{1} << 26;
// A metafile that flood-fills, drawn small, is drawn at up to this many pixels and reduced.
inline constexpr double kMetafileReducedDrawPixels = 1 << 20;
// Processor time that drawing a metafile's rendition may take, in milliseconds; one that takes
// longer is a damaged picture (it would stall every view that draws it).
inline constexpr int kMetafileDrawBudgetMs = 1000;
// The largest SVG document a metafile may become (its pictures are embedded once each, but a
// file may still draw many of them).
inline constexpr size_t kMaxSvgBytes = size_t{256} << 20;

}  // namespace Limits
