#include "PixelBuffers.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <mutex>
#include <vector>

#include "FileIO.h"

namespace {

// Free buffers kept: the two made ready and one more.
constexpr size_t kIdleBuffers = 3;
constexpr size_t kIdleBytes = size_t{192} << 20;

// Free buffers that decodes on this thread leave to others (see KeepForOthers).
thread_local size_t tLeave = 0;

struct Buffer {
    void* data;
    size_t capacity;
};

class Pool {
  public:
    static Pool& Instance() {
        // Never destroyed: pictures may still be freed while the program exits.
        static Pool* pool = new Pool();
        return *pool;
    }

    // A free buffer that fits need without wasting more than it holds, or a new one.
    bool Take(size_t need, size_t leave, Buffer& out) {
        if (TakeFree(need, leave, out)) return true;
        const size_t capacity = RoundToPages(need);
        if (!capacity) return false;
        void* data = ::mmap(nullptr, capacity, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS,
                            -1, 0);
        if (data == MAP_FAILED) return false;
        PopulateForWriting(data, capacity);
        out = {data, capacity};
        return true;
    }

    bool TakeFree(size_t need, size_t leave, Buffer& out) {
        const std::lock_guard lock(mutex_);
        size_t best = free_.size();
        size_t fitting = 0;
        for (size_t i = 0; i < free_.size(); ++i) {
            const size_t c = free_[i].capacity;
            if (!Fits(c, need)) continue;
            ++fitting;
            if (best == free_.size() || c < free_[best].capacity) best = i;
        }
        if (best == free_.size() || fitting <= leave) return false;
        out = free_[best];
        free_.erase(free_.begin() + static_cast<std::ptrdiff_t>(best));
        freeBytes_ -= out.capacity;
        return true;
    }

    size_t FreeFitting(size_t need) {
        const std::lock_guard lock(mutex_);
        size_t n = 0;
        for (const Buffer& b : free_) n += Fits(b.capacity, need);
        return n;
    }

    void Give(Buffer buffer) {
        std::vector<Buffer> dropped;
        {
            const std::lock_guard lock(mutex_);
            free_.push_back(buffer);
            freeBytes_ += buffer.capacity;
            // The longest free go first.
            while (free_.size() > kIdleBuffers || freeBytes_ > kIdleBytes) {
                dropped.push_back(free_.front());
                freeBytes_ -= free_.front().capacity;
                free_.erase(free_.begin());
            }
        }
        for (const Buffer& b : dropped) ::munmap(b.data, b.capacity);
    }

    void Trim() {
        std::vector<Buffer> dropped;
        {
            const std::lock_guard lock(mutex_);
            dropped.swap(free_);
            freeBytes_ = 0;
        }
        for (const Buffer& b : dropped) ::munmap(b.data, b.capacity);
    }

    // Drops the free buffers but keepCount that fit keep, the ones freed last.
    void TrimExcept(size_t keep, size_t keepCount) {
        std::vector<Buffer> dropped;
        {
            const std::lock_guard lock(mutex_);
            size_t kept = 0;
            for (size_t i = free_.size(); i-- > 0;) {
                const Buffer b = free_[i];
                if (kept < keepCount && keep && Fits(b.capacity, keep)) {
                    ++kept;
                    continue;
                }
                dropped.push_back(b);
                freeBytes_ -= b.capacity;
                free_.erase(free_.begin() + static_cast<std::ptrdiff_t>(i));
            }
        }
        for (const Buffer& b : dropped) ::munmap(b.data, b.capacity);
    }

    size_t FreeCount() {
        const std::lock_guard lock(mutex_);
        return free_.size();
    }

    size_t FreeBytes() {
        const std::lock_guard lock(mutex_);
        return freeBytes_;
    }

    size_t Page() const { return page_; }

  private:
    // A buffer serves a picture that needs at least half of it.
    static bool Fits(size_t capacity, size_t need) { return capacity >= need && capacity / 2 <= need; }

    Pool() {
        const long page = ::sysconf(_SC_PAGESIZE);
        if (page > 0) page_ = static_cast<size_t>(page);
    }

    size_t RoundToPages(size_t n) const {
        if (n > SIZE_MAX - page_) return 0;
        return (n + page_ - 1) / page_ * page_;
    }

    std::mutex mutex_;
    std::vector<Buffer> free_;  // longest free first
    size_t freeBytes_ = 0;
    size_t page_ = 4096;
};

void GiveBack(void* info) {
    auto* buffer = static_cast<Buffer*>(info);
    Pool::Instance().Give(*buffer);
    delete buffer;
}

}  // namespace

namespace PixelBuffers {

QImage NewImage(int width, int height, QImage::Format format) {
    if (width <= 0 || height <= 0) return QImage();
    const uint64_t bytesPerLine = uint64_t(width) * 4;
    const uint64_t bytes = bytesPerLine * uint64_t(height);
    if (bytes < kPooledBytes || bytes > SIZE_MAX ||
        QImage::toPixelFormat(format).bitsPerPixel() != 32) {
        QImage image(width, height, format);
        if (!image.isNull()) PopulateForWriting(image.bits(), static_cast<size_t>(image.sizeInBytes()));
        return image;
    }
    Buffer buffer;
    if (!Pool::Instance().Take(static_cast<size_t>(bytes), tLeave, buffer)) return QImage();
    auto* owner = new Buffer(buffer);
    QImage image(static_cast<uchar*>(buffer.data), width, height,
                 static_cast<qsizetype>(bytesPerLine), format, GiveBack, owner);
    if (image.isNull()) GiveBack(owner);
    return image;
}

void Prepare(size_t bytes, size_t count) {
    if (bytes < kPooledBytes) return;
    Pool& pool = Pool::Instance();
    for (size_t have = pool.FreeFitting(bytes); have < count; ++have) {
        Buffer buffer;
        if (!pool.Take(bytes, SIZE_MAX, buffer)) return;  // always a new one
        // One write a page is what the first touch costs; the contents do not matter.
        auto* bytesOf = static_cast<volatile unsigned char*>(buffer.data);
        for (size_t at = 0; at < buffer.capacity; at += pool.Page()) bytesOf[at] = 0;
        pool.Give(buffer);
    }
}

void Trim() {
    Pool::Instance().Trim();
}

KeepForOthers::KeepForOthers(size_t buffers) : previous_(tLeave) {
    tLeave = buffers;
}

KeepForOthers::~KeepForOthers() {
    tLeave = previous_;
}

void TrimExcept(size_t keep, size_t keepCount) {
    Pool::Instance().TrimExcept(keep, keepCount);
}

size_t FreeCount() {
    return Pool::Instance().FreeCount();
}

size_t FreeBytes() {
    return Pool::Instance().FreeBytes();
}

}  // namespace PixelBuffers
