#include "ReadAhead.h"

#include <sys/resource.h>
#include <unistd.h>

#include <system_error>

#include "graphics/Background.h"
#include "graphics/PixelCache.h"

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
    if (!graphic) return;
    QImage cached;
    if (PixelCache::Instance().Find(graphic.get(), cached)) return;
    std::shared_ptr<const TGraphic> replaced;
    {
        const std::lock_guard lock(mutex_);
        // No thread to spare: the picture is decoded when it is shown.
        if (stopping_ || !StartWorker()) return;
        ++requests_;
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

void ReadAhead::Cancel() {
    GiveWay(nullptr);
}

void ReadAhead::GiveWay(const TGraphic* shown) {
    std::shared_ptr<const TGraphic> dropped;
    {
        const std::lock_guard lock(mutex_);
        if (pending_.get() != shown) dropped = std::move(pending_);
        // The picture being decoded is the one shown: the show waits for that decode instead.
        if (busy_ && running_ != shown) stop_ = true;
    }
    idle_.notify_all();
}

void ReadAhead::WaitIdle() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [&] { return !pending_ && !busy_; });
}

void ReadAhead::Run() {
    // Background work: a folder loading on every core comes first. A thread's nice value is
    // its own on Linux; a refusal leaves it at the usual priority.
    (void)::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), 10);
    const Background::Scope background(&stop_);
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [&] { return stopping_ || pending_; });
        if (stopping_) break;
        std::shared_ptr<const TGraphic> graphic = std::move(pending_);
        busy_ = true;
        running_ = graphic.get();
        stop_ = false;
        lock.unlock();
        // FullImage keeps what it decodes in the cache and swallows a decode failure.
        try {
            graphic->FullImage();
        } catch (...) {
        }
        graphic.reset();
        lock.lock();
        busy_ = false;
        running_ = nullptr;
        idle_.notify_all();
    }
    busy_ = false;
    idle_.notify_all();
}
