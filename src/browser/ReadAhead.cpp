#include "ReadAhead.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <system_error>

#include "graphics/MappedFiles.h"
#include "graphics/PixelBuffers.h"
#include "graphics/PixelCache.h"

namespace {
// Buffers kept ready: one for a picture the user opens, one for a second opened before the
// first one's neighbour has been read ahead and the buffers made again.
constexpr size_t kReadyBuffers = 2;
}  // namespace

ReadAhead::ReadAhead() {
    idleTimer_.setSingleShot(true);
    QObject::connect(&idleTimer_, &QTimer::timeout, [this] {
        uint64_t keep;
        {
            const std::lock_guard lock(mutex_);
            keep = readyBytes_;
        }
        PixelBuffers::TrimExcept(static_cast<size_t>(std::min<uint64_t>(keep, SIZE_MAX)),
                                 kReadyBuffers);
    });
}

void ReadAhead::RestartIdleTimer() {
    idleTimer_.start(idleBufferLife);
}

ReadAhead::~ReadAhead() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
        pending_.reset();
    }
    wake_.notify_all();
    if (worker_.joinable()) worker_.join();
}

void ReadAhead::Request(std::shared_ptr<const TGraphic> graphic) {
    RestartIdleTimer();
    if (!graphic) return;
    QImage cached;
    if (PixelCache::Instance().Find(graphic.get(), cached)) return;
    std::shared_ptr<const TGraphic> replaced;
    {
        const std::lock_guard lock(mutex_);
        // No thread to spare: the picture is decoded when it is shown.
        if (stopping_ || !StartWorker()) return;
        replaced = std::move(pending_);
        pending_ = std::move(graphic);
    }
    wake_.notify_one();
}

bool ReadAhead::StartWorker() {
    if (worker_.joinable()) return true;
    try {
        worker_ = std::thread(&ReadAhead::Run, this);
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

void ReadAhead::KeepBufferReady(uint64_t bytes) {
    RestartIdleTimer();
    {
        const std::lock_guard lock(mutex_);
        readyBytes_ = bytes;
        // Even with no buffer to make ready, the worker lets the load's file pages go.
        if (stopping_ || !StartWorker()) return;
        prepare_ = true;
    }
    wake_.notify_one();
}

void ReadAhead::Cancel() {
    std::shared_ptr<const TGraphic> dropped;
    {
        const std::lock_guard lock(mutex_);
        dropped = std::move(pending_);
        readyBytes_ = 0;
        prepare_ = false;
    }
    idle_.notify_all();
}

void ReadAhead::WaitIdle() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [&] { return !pending_ && !prepare_ && !busy_; });
}

void ReadAhead::Run() {
    // Background work: a folder loading on every core comes first. A thread's nice value is
    // its own on Linux; a refusal leaves it at the usual priority.
    (void)::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), 10);
    // A picture read ahead leaves at least one ready buffer to a picture shown without warning.
    const PixelBuffers::KeepForOthers leaveOne(1);
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [&] { return stopping_ || pending_ || prepare_; });
        if (stopping_) break;
        std::shared_ptr<const TGraphic> graphic = std::move(pending_);
        // A picture shown may have taken a ready buffer: make them again after the decode.
        prepare_ = false;
        const uint64_t ready = readyBytes_;
        busy_ = true;
        lock.unlock();
        // FullImage keeps what it decodes in the cache and swallows a decode failure.
        try {
            if (graphic) graphic->FullImage();
        } catch (...) {
        }
        graphic.reset();
        // File pages that the load or this decode read go back to the page cache first, so
        // that the buffers made ready do not add to them.
        MappedFiles::EvictAll();
        PixelBuffers::Prepare(static_cast<size_t>(std::min<uint64_t>(ready, SIZE_MAX)),
                              kReadyBuffers);
        lock.lock();
        // The folder changed meanwhile: the buffers just made are for pictures that are gone.
        if (readyBytes_ != ready) {
            const size_t wanted = static_cast<size_t>(std::min<uint64_t>(readyBytes_, SIZE_MAX));
            lock.unlock();
            PixelBuffers::TrimExcept(wanted, kReadyBuffers);
            lock.lock();
        }
        busy_ = false;
        idle_.notify_all();
    }
    busy_ = false;
    idle_.notify_all();
}
