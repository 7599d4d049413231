#pragma once

#include <atomic>

// Work that a thread does ahead of need, for a picture the user may never ask for. Such work
// gives way to the picture the user waits for: it leaves the ready pixel buffer to that
// picture (PixelBuffers), and a decode under way ends as soon as it is told to stop.
namespace Background {

// Marks the calling thread's work as background work while the scope lives. stop, when set,
// ends a decode under way: it fails as a damaged file would, and nothing of it is kept.
class Scope {
  public:
    explicit Scope(const std::atomic<bool>* stop);
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

  private:
    const std::atomic<bool>* previous_;
};

// Whether the calling thread does background work.
bool Active();
// Whether the calling thread's background work has been told to stop.
bool StopRequested();

}  // namespace Background
