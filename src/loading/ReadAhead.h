#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "graphics/TGraphic.h"

// Decodes one picture at full size in the background into the shared pixel cache, so that
// showing it next needs no decode. A picture whose bytes are left in its file is read from it
// first; what was read is handed over by TakeRead. Used from the UI thread. One worker thread,
// asleep while there is nothing to do; a new request replaces one not yet started. The job
// holds its own reference to the picture, so a folder change or a freed picture never pulls the
// pixels from under it. It gives way to a picture the user asks for (GiveWay).
class ReadAhead {
  public:
    ReadAhead() = default;
    ~ReadAhead();
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

    // Queues the picture unless its full pixels are cached or it has been read ahead already.
    // Never waits for a decode.
    void Request(std::shared_ptr<const TGraphic> graphic);
    // Drops the request not yet started and stops a decode under way. Never waits.
    void Cancel();
    // Before the picture shown is decoded: the work for any other picture stops, a decode
    // under way included, so that the two do not share the machine. Never waits.
    void GiveWay(const TGraphic* shown);
    // The picture read ahead from the file of deferred (a picture whose bytes are left in its
    // file), if that was the last one read and the file is still the one listed; waits for a
    // read of it under way rather than have it read twice. Taken once.
    std::shared_ptr<const TGraphic> TakeRead(const TGraphic* deferred);
    // Waits until no request is pending or under way. For tests.
    void WaitIdle();
    // Requests queued so far. For tests.
    int Requests() const { return requests_; }

  private:
    void Run();
    bool StartWorker();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::shared_ptr<const TGraphic> pending_;
    const TGraphic* running_ = nullptr;
    // The deferred picture last read ahead, and what was read for it.
    std::shared_ptr<const TGraphic> readFrom_;
    std::shared_ptr<const TGraphic> read_;
    std::atomic<bool> stop_{false};
    bool busy_ = false;
    bool stopping_ = false;
    int requests_ = 0;
    std::thread worker_;
};
