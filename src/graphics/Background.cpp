#include "Background.h"

namespace {

// The scope of the calling thread; a thread without one does the work the user waits for.
thread_local const std::atomic<bool>* current = nullptr;

}  // namespace

namespace Background {

Scope::Scope(const std::atomic<bool>* stop) : previous_(current) {
    static const std::atomic<bool> never{false};
    current = stop ? stop : &never;
}

Scope::~Scope() {
    current = previous_;
}

bool Active() {
    return current != nullptr;
}

bool StopRequested() {
    return current && current->load(std::memory_order_relaxed);
}

}  // namespace Background
