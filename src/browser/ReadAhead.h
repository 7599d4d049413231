#pragma once

#include <QTimer>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "graphics/TGraphic.h"

// Decodes one picture at full size in the background into the shared pixel cache, so that
// showing it next needs no decode, and keeps buffers for the folder's biggest picture ready
// (PixelBuffers::Prepare), so that a picture shown without warning decodes at full speed. Used
// from the UI thread; once nothing has been asked of it for idleBufferLife, free buffers other
// than the ready ones go back to the system. One worker thread, asleep while there is nothing to do; a
// new request replaces one not yet started. The job holds its own reference to the picture, so
// a folder change or a freed picture never pulls the pixels from under it.
class ReadAhead {
  public:
    ReadAhead();
    ~ReadAhead();
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

    // Queues the picture unless its full pixels are cached already. Never waits for a decode.
    void Request(std::shared_ptr<const TGraphic> graphic);
    // From now on keeps free pixel buffers of at least bytes ready: made now, and again after
    // each decode. 0 stops it.
    void KeepBufferReady(uint64_t bytes);
    // Drops the request not yet started and stops keeping a buffer ready; a decode under way
    // finishes into the cache.
    void Cancel();
    // Waits until no request is pending or under way. For tests.
    void WaitIdle();

    std::chrono::milliseconds idleBufferLife{10'000};

  private:
    void Run();
    void RestartIdleTimer();
    bool StartWorker();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::shared_ptr<const TGraphic> pending_;
    uint64_t readyBytes_ = 0;
    bool prepare_ = false;
    bool busy_ = false;
    bool stopping_ = false;
    std::thread worker_;
    QTimer idleTimer_;
};
