#include "MappedFiles.h"

#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <iterator>
#include <map>
#include <mutex>

namespace {

// Address space only: nothing in it is memory until a file is mapped there. When it is full,
// files are read instead.
constexpr size_t kReserveBytes[] = {size_t{1} << 36, size_t{1} << 34, size_t{1} << 32};
// Each mapping splits the reservation, costing the process about two of its 65530 memory areas;
// beyond this many files are read instead.
constexpr size_t kMaxMappings = 8192;

std::atomic<uintptr_t> gBegin{0};
std::atomic<uintptr_t> gEnd{0};
uintptr_t gPage = 4096;
struct sigaction gPrevious = {};

void OnBusError(int sig, siginfo_t* info, void* context) {
    const uintptr_t at = reinterpret_cast<uintptr_t>(info->si_addr);
    if (at >= gBegin.load(std::memory_order_relaxed) && at < gEnd.load(std::memory_order_relaxed)) {
        // A page of a mapped file that is gone: read zeros from now on.
        void* page = reinterpret_cast<void*>(at & ~(gPage - 1));
        if (::mmap(page, gPage, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) !=
            MAP_FAILED)
            return;
    }
    // Not ours: hand the signal back to whoever had it before (the default action ends the
    // program) and let the faulting read run again, so that it reaches them as if we had never
    // been there.
    ::sigaction(SIGBUS, &gPrevious, nullptr);
    (void)sig;
    (void)context;
}

void* Reserve(void* at, size_t size, int extra) {
    return ::mmap(at, size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | extra, -1, 0);
}

class Arena {
  public:
    static Arena& Instance() {
        static Arena arena;
        return arena;
    }

    // A free stretch of len bytes, or 0.
    uintptr_t Take(size_t len) {
        std::lock_guard lock(mutex_);
        if (!ready_ || used_.size() >= kMaxMappings) return 0;
        for (auto it = free_.begin(); it != free_.end(); ++it) {
            if (it->second < len) continue;
            const uintptr_t at = it->first;
            const size_t rest = it->second - len;
            free_.erase(it);
            if (rest) free_.emplace(at + len, rest);
            used_.emplace(at, len);
            return at;
        }
        return 0;
    }

    // Gives a stretch back, reserved again; one that cannot be reserved again is never reused.
    void Give(uintptr_t at) {
        std::lock_guard lock(mutex_);
        const auto used = used_.find(at);
        if (used == used_.end()) return;
        const size_t len = used->second;
        used_.erase(used);
        if (Reserve(reinterpret_cast<void*>(at), len, MAP_FIXED) == MAP_FAILED) return;
        auto next = free_.emplace(at, len).first;
        if (auto after = std::next(next); after != free_.end() && next->first + next->second == after->first) {
            next->second += after->second;
            free_.erase(after);
        }
        if (next != free_.begin()) {
            auto before = std::prev(next);
            if (before->first + before->second == next->first) {
                before->second += next->second;
                free_.erase(next);
            }
        }
    }

    bool Contains(uintptr_t p) {
        std::lock_guard lock(mutex_);
        auto it = used_.upper_bound(p);
        if (it == used_.begin()) return false;
        --it;
        return p < it->first + it->second;
    }

    void EvictAll() {
        std::lock_guard lock(mutex_);
        for (const auto& [at, len] : used_)
            (void)::madvise(reinterpret_cast<void*>(at), len, MADV_DONTNEED);
    }

    size_t Count() {
        std::lock_guard lock(mutex_);
        return used_.size();
    }

    uintptr_t Page() const { return page_; }

  private:
    Arena() {
        const long page = ::sysconf(_SC_PAGESIZE);
        if (page <= 0) return;
        page_ = static_cast<uintptr_t>(page);
        for (size_t size : kReserveBytes) {
            void* base = Reserve(nullptr, size, 0);
            if (base == MAP_FAILED) continue;
            gPage = page_;
            struct sigaction action = {};
            action.sa_sigaction = OnBusError;
            action.sa_flags = SA_SIGINFO | SA_RESTART;
            sigemptyset(&action.sa_mask);
            if (::sigaction(SIGBUS, &action, &gPrevious) != 0) {
                ::munmap(base, size);
                return;
            }
            const uintptr_t begin = reinterpret_cast<uintptr_t>(base);
            gBegin.store(begin);
            gEnd.store(begin + size);
            free_.emplace(begin, size);
            ready_ = true;
            return;
        }
    }

    std::mutex mutex_;
    bool ready_ = false;
    uintptr_t page_ = 4096;
    std::map<uintptr_t, size_t> free_;
    std::map<uintptr_t, size_t> used_;
};

}  // namespace

namespace MappedFiles {

std::shared_ptr<const void> Map(int fd, size_t size, const unsigned char** data) {
    if (size == 0) return nullptr;
    Arena& arena = Arena::Instance();
    const uintptr_t page = arena.Page();
    if (size > SIZE_MAX - 2 * page) return nullptr;
    // A reserved page after each file, so that a read past its end faults instead of reading
    // the next file.
    const size_t len = ((size + page - 1) & ~(page - 1)) + page;
    const uintptr_t at = arena.Take(len);
    if (!at) return nullptr;
    void* mapped = ::mmap(reinterpret_cast<void*>(at), size, PROT_READ,
                          MAP_PRIVATE | MAP_FIXED | MAP_POPULATE, fd, 0);
    if (mapped == MAP_FAILED) {
        arena.Give(at);
        return nullptr;
    }
    *data = static_cast<const unsigned char*>(mapped);
    return std::shared_ptr<const void>(mapped, [at](const void*) { Arena::Instance().Give(at); });
}

void EvictAll() {
    Arena::Instance().EvictAll();
}

bool Contains(const void* p) {
    return Arena::Instance().Contains(reinterpret_cast<uintptr_t>(p));
}

size_t Count() {
    return Arena::Instance().Count();
}

}  // namespace MappedFiles
