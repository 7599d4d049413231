#pragma once

#include <QImage>
#include <cstddef>

// Memory for full-size pictures. On virtual machines the first write to memory the process has
// just mapped costs more than decoding into it (a 12-megapixel picture: about 100 to 190 ms of
// faults against 43 ms of decoding), so big buffers go back to a small pool when their picture is
// freed instead of to the system, and one can be made ready before it is needed.
namespace PixelBuffers {

// Buffers from this size up come from the pool; smaller ones are ordinary allocations.
inline constexpr size_t kPooledBytes = size_t{4} << 20;

// A width x height image of format (32 bits a pixel) on a pooled buffer when it is big; a null
// image when there is no memory for it. Its pixels are not cleared.
QImage NewImage(int width, int height, QImage::Format format);

// Makes sure count free buffers of at least bytes are in the pool, their pages written once so
// that the next pictures of that size are decoded at full speed. Slow for big sizes: call it off
// the UI thread. Sizes below kPooledBytes are ignored.
void Prepare(size_t bytes, size_t count = 1);

// While it lives, decodes on this thread take a free buffer only when more than buffers of them
// fit, and a new one otherwise: a decode in the background must not take the buffer made ready
// for a picture the user may ask for at any moment.
class KeepForOthers {
  public:
    explicit KeepForOthers(size_t buffers);
    ~KeepForOthers();
    KeepForOthers(const KeepForOthers&) = delete;
    KeepForOthers& operator=(const KeepForOthers&) = delete;

  private:
    size_t previous_;
};

// Gives every free buffer back to the system.
void Trim();

// Gives every free buffer back to the system but keepCount that fit keep (the buffers kept ready).
void TrimExcept(size_t keep, size_t keepCount);

// Free buffers in the pool, and their bytes. For tests.
size_t FreeCount();
size_t FreeBytes();

}  // namespace PixelBuffers
