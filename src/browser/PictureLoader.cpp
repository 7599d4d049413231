#include "PictureLoader.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// Shared by the workers of one load; lives on the waiting thread's stack until every worker has
// been joined. Each worker writes only the positions it took, and the vector is never resized
// while they run.
struct LoadState {
    LoadState(const std::vector<std::string>& paths,
              std::vector<std::unique_ptr<TPicture>>& pictures)
        : paths(paths), pictures(pictures), cut(paths.size()) {}
    const std::vector<std::string>& paths;
    std::vector<std::unique_ptr<TPicture>>& pictures;
    std::atomic<size_t> next{0};
    std::atomic<size_t> done{0};
    // The first position at which memory ran out; the count of paths while it has not.
    std::atomic<size_t> cut;
    std::mutex mutex;
    std::condition_variable finished;
    unsigned running = 0;
};

// Null for a file that does not load; running out of memory is not a damaged file and goes on.
std::unique_ptr<TPicture> LoadOne(const std::string& path) {
    if (path.empty()) return nullptr;
    auto picture = std::make_unique<TPicture>();
    try {
        picture->LoadFromFile(path);
    } catch (const std::bad_alloc&) {
        throw;
    } catch (...) {
        return nullptr;
    }
    return picture;
}

void NoteOutOfMemory(LoadState& state, size_t i) {
    size_t cut = state.cut.load();
    while (i < cut && !state.cut.compare_exchange_weak(cut, i)) {
    }
}

// Positions are handed out in list order, so every position before a cut has been taken by
// the time memory runs out and is finished all the same.
void Work(LoadState& state) {
    const size_t n = state.paths.size();
    for (size_t i; (i = state.next.fetch_add(1)) < n;) {
        if (i >= state.cut.load()) break;
        try {
            state.pictures[i] = LoadOne(state.paths[i]);
        } catch (const std::bad_alloc&) {
            NoteOutOfMemory(state, i);
        }
        state.done.fetch_add(1);
    }
}

void RunWorker(LoadState& state) {
    Work(state);
    const std::lock_guard lock(state.mutex);
    if (--state.running == 0) state.finished.notify_all();
}

// Joins every worker however the waiting thread leaves, so that none outlives the state.
struct Workers {
    std::vector<std::thread> threads;
    Workers() = default;
    Workers(const Workers&) = delete;
    Workers& operator=(const Workers&) = delete;
    ~Workers() {
        for (auto& t : threads)
            if (t.joinable()) t.join();
    }
};

void StartWorkers(LoadState& state, unsigned count, Workers& workers) {
    workers.threads.reserve(count);
    for (unsigned t = 0; t < count; ++t) {
        {
            const std::lock_guard lock(state.mutex);
            ++state.running;
        }
        try {
            workers.threads.emplace_back(RunWorker, std::ref(state));
        } catch (const std::system_error&) {
            const std::lock_guard lock(state.mutex);
            --state.running;
            break;
        }
    }
}

// Sleeps until the workers are done; once the load has run the delay, wakes every tick to
// report. No event is handled meanwhile.
void WaitForWorkers(LoadState& state,
                    const std::function<void(size_t done, size_t total)>& progress) {
    const auto delay = std::chrono::milliseconds(std::max(0, LoadSettings::progressDelayMs));
    const auto tick = std::chrono::milliseconds(std::max(1, LoadSettings::progressTickMs));
    auto wakeAt = Clock::now() + delay;
    std::unique_lock lock(state.mutex);
    while (!state.finished.wait_until(lock, wakeAt, [&] { return state.running == 0; })) {
        lock.unlock();
        if (progress) progress(state.done.load(), state.paths.size());
        wakeAt = Clock::now() + tick;
        lock.lock();
    }
}

}  // namespace

unsigned LoadThreadCount(size_t count) {
    unsigned threads = LoadSettings::threads > 0 ? static_cast<unsigned>(LoadSettings::threads)
                                                 : std::thread::hardware_concurrency();
    threads = std::max(threads, 1u);
    return static_cast<unsigned>(std::min<size_t>(threads, std::max<size_t>(count, 1)));
}

void LoadPictureFiles(const std::vector<std::string>& paths,
                      std::vector<std::unique_ptr<TPicture>>& pictures,
                      const std::function<void(size_t done, size_t total)>& progress) {
    pictures.clear();
    pictures.resize(paths.size());
    LoadState state(paths, pictures);
    {
        Workers workers;
        StartWorkers(state, LoadThreadCount(paths.size()), workers);
        if (workers.threads.empty())
            Work(state);  // no thread could be started: load here
        else
            WaitForWorkers(state, progress);
    }
    const size_t cut = state.cut.load();
    if (cut < pictures.size()) pictures.resize(cut);
}
