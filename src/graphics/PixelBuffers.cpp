#include "PixelBuffers.h"

#include <sys/mman.h>

#include <cstdint>

#include "FileIO.h"

namespace {

struct Mapping {
    void* data;
    size_t size;
};

void Unmap(void* info) {
    auto* mapping = static_cast<Mapping*>(info);
    ::munmap(mapping->data, mapping->size);
    delete mapping;
}

// Memory of its own for a big buffer, starting on a huge page boundary so that all of it can
// be had in huge pages; the room around it is given back at once.
uchar* MapAligned(size_t bytes, Mapping& out) {
    const size_t huge = HugePageBytes();
    if (bytes > SIZE_MAX - 2 * huge) return nullptr;
    const size_t size = (bytes + huge - 1) / huge * huge;
    void* raw =
        ::mmap(nullptr, size + huge, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) return nullptr;
    const uintptr_t begin = reinterpret_cast<uintptr_t>(raw);
    const uintptr_t aligned = (begin + huge - 1) & ~(uintptr_t{huge} - 1);
    if (aligned > begin) ::munmap(raw, aligned - begin);
    const uintptr_t end = begin + size + huge;
    if (end > aligned + size)
        ::munmap(reinterpret_cast<void*>(aligned + size), end - aligned - size);
    out = {reinterpret_cast<void*>(aligned), size};
    AdviseFreshMemory(out.data, size);
    return static_cast<uchar*>(out.data);
}

}  // namespace

namespace PixelBuffers {

QImage NewImage(int width, int height, QImage::Format format) {
    if (width <= 0 || height <= 0) return QImage();
    const int depth = QImage::toPixelFormat(format).bitsPerPixel();
    const uint64_t bytesPerLine = (uint64_t(width) * uint64_t(depth) + 31) / 32 * 4;
    const uint64_t bytes = bytesPerLine * uint64_t(height);
    if (bytes < HugePageBytes() || bytes > SIZE_MAX || bytesPerLine > INT32_MAX) {
        QImage image(width, height, format);
        if (!image.isNull())
            AdviseFreshMemory(image.bits(), static_cast<size_t>(image.sizeInBytes()));
        return image;
    }
    Mapping mapping{};
    uchar* data = MapAligned(static_cast<size_t>(bytes), mapping);
    if (!data) return QImage();
    auto* owner = new Mapping(mapping);
    QImage image(data, width, height, static_cast<qsizetype>(bytesPerLine), format, Unmap, owner);
    if (image.isNull()) Unmap(owner);
    return image;
}

}  // namespace PixelBuffers
