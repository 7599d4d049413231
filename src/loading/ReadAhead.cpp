#include "ReadAhead.h"

#include <sys/resource.h>
#include <unistd.h>

#include <system_error>

#include "TDeferredGraphic.h"
#include "graphics/Background.h"
#include "graphics/PixelCache.h"

ReadAhead::~ReadAhead() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
        pending_.reset();
        // A decode under way ends within a row: quitting does not wait for it.
        stop_ = true;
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
        if (stopping_ || readFrom_ == graphic || !StartWorker()) return;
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
    std::shared_ptr<const TGraphic> dropped, droppedFrom, droppedRead;
    {
        const std::lock_guard lock(mutex_);
        if (pending_.get() != shown) dropped = std::move(pending_);
        if (readFrom_.get() != shown) {
            droppedFrom = std::move(readFrom_);
            droppedRead = std::move(read_);
        }
        // The picture being decoded is the one shown: the show waits for that decode instead.
        if (busy_ && running_ != shown) stop_ = true;
    }
    idle_.notify_all();
}

std::shared_ptr<const TGraphic> ReadAhead::TakeRead(const TGraphic* deferred) {
    std::shared_ptr<const TGraphic> dropped, from, read;
    {
        std::unique_lock lock(mutex_);
        idle_.wait(lock, [&] { return running_ != deferred; });
        // Taken now or read by the caller, it is not to be read again.
        if (pending_.get() == deferred) dropped = std::move(pending_);
        if (!deferred || readFrom_.get() != deferred) return nullptr;
        from = std::move(readFrom_);
        read = std::move(read_);
    }
    // As a read now would: a file changed since it was listed cannot be read.
    if (IdentityOf(deferred->Path()) != deferred->Identity()) return nullptr;
    return read;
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
        std::shared_ptr<const TGraphic> read;
        try {
            if (graphic->Deferred()) {
                read = static_cast<const TDeferredGraphic&>(*graphic).Read();
                if (read->FullImage().isNull()) read.reset();
            } else {
                graphic->FullImage();
            }
        } catch (...) {
            read.reset();
        }
        std::shared_ptr<const TGraphic> from = read ? graphic : nullptr;
        graphic.reset();
        lock.lock();
        // Kept unless it was given up meanwhile; the one it replaces is let go outside the lock.
        if (read && !stop_) {
            std::swap(readFrom_, from);
            std::swap(read_, read);
        }
        lock.unlock();
        from.reset();
        read.reset();
        lock.lock();
        busy_ = false;
        running_ = nullptr;
        idle_.notify_all();
    }
    busy_ = false;
    idle_.notify_all();
}
