#include "PixelBuffers.h"

#include <sys/mman.h>

#include <QRunnable>
#include <QThreadPool>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <mutex>

#include "Background.h"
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
// be had in huge pages where those are the cheaper kind; the room around it is given back at
// once.
uchar* MapAligned(size_t bytes, Mapping& out, bool inHugePages) {
    const size_t hugePage = HugePageBytes();
    if (bytes > SIZE_MAX - 2 * hugePage) return nullptr;
    const size_t size = (bytes + hugePage - 1) / hugePage * hugePage;
    void* raw =
        ::mmap(nullptr, size + hugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) return nullptr;
    const uintptr_t begin = reinterpret_cast<uintptr_t>(raw);
    const uintptr_t aligned = (begin + hugePage - 1) & ~(uintptr_t{hugePage} - 1);
    if (aligned > begin) ::munmap(raw, aligned - begin);
    const uintptr_t end = begin + size + hugePage;
    if (end > aligned + size)
        ::munmap(reinterpret_cast<void*>(aligned + size), end - aligned - size);
    out = {reinterpret_cast<void*>(aligned), size};
    AdviseFreshMemory(out.data, size, inHugePages);
    return static_cast<uchar*>(out.data);
}

// One buffer made ready in the background for the next big picture of the same size. A virtual
// machine's host may take back the memory a process frees (in this project's machine a 12 MP
// picture's 48 MB cost about 200 ms of faults on first write, huge pages or not), so the buffer
// for the next picture the user waits for is written once, off the window's thread, before it
// is needed; background work (a read-ahead) never takes it. Its pages are zero, as fresh ones
// are.
class Spare {
  public:
    // The ready buffer of exactly size bytes (a huge page multiple), if there is one.
    bool Take(size_t size, Mapping& out) {
        const std::lock_guard lock(mutex_);
        if (!ready_.data || ready_.size != size) return false;
        out = ready_;
        ready_ = {};
        return true;
    }

    // Makes a buffer of bytes ready in the background unless one is ready or being made.
    void Prepare(size_t bytes) {
        {
            const size_t huge = HugePageBytes();
            const std::lock_guard lock(mutex_);
            if (filling_ || (ready_.data && ready_.size == (bytes + huge - 1) / huge * huge))
                return;
            filling_ = true;
        }
        QThreadPool::globalInstance()->start([this, bytes] {
            Mapping made{};
            // A whole write of fresh memory: what it costs tells which kind of page is cheaper.
            FreshPageChooser& chooser = FreshPageChooser::Instance();
            const bool huge = chooser.ChooseHuge();
            const auto start = std::chrono::steady_clock::now();
            if (MapAligned(bytes, made, huge)) {
                std::memset(made.data, 0, made.size);
                chooser.Report(
                    huge, made.size,
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - start)
                        .count());
            }
            const std::lock_guard lock(mutex_);
            filling_ = false;
            if (ready_.data) ::munmap(ready_.data, ready_.size);
            ready_ = made;
        });
    }

  private:
    std::mutex mutex_;
    Mapping ready_{};
    bool filling_ = false;
};

// Pictures this big are worth a ready buffer (a 4000 x 3000 picture is 48 MB).
constexpr uint64_t kSpareWorthIt = uint64_t{16} << 20;

// Never destroyed: a background fill may still run while the program exits.
Spare& TheSpare() {
    static Spare* const spare = new Spare;
    return *spare;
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
            AdviseFreshMemory(image.bits(), static_cast<size_t>(image.sizeInBytes()), false);
        return image;
    }
    Mapping mapping{};
    uchar* data = nullptr;
    // The ready buffer is kept for the picture the user waits for.
    if (bytes >= kSpareWorthIt && !Background::Active()) {
        const size_t huge = HugePageBytes();
        if (TheSpare().Take((static_cast<size_t>(bytes) + huge - 1) / huge * huge, mapping))
            data = static_cast<uchar*>(mapping.data);
        TheSpare().Prepare(static_cast<size_t>(bytes));
    }
    if (!data)
        data = MapAligned(static_cast<size_t>(bytes), mapping,
                          FreshPageChooser::Instance().PreferHuge());
    if (!data) return QImage();
    auto* owner = new Mapping(mapping);
    QImage image(data, width, height, static_cast<qsizetype>(bytesPerLine), format, Unmap, owner);
    if (image.isNull()) Unmap(owner);
    return image;
}

}  // namespace PixelBuffers
