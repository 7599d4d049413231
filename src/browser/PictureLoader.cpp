#include "PictureLoader.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <utility>

#include "graphics/Exception.h"
#include "graphics/RenditionSize.h"

namespace {

// Where a position of a load stands.
enum class Slot : unsigned char {
    free,       // not taken yet
    inHand,     // being loaded
    made,       // loaded, waiting in the results to be handed over
    handedOver  // arrived, or taken by TakeNow
};

// Null for a file that does not load; running out of memory is not a damaged file and goes on.
// What it loads goes to the thumbnail cache in the background: its rendition, or for a file that
// does not decode a failure entry (one that cannot be opened may be readable later).
std::unique_ptr<TPicture> LoadOne(const std::string& path,
                                  const std::optional<ThumbnailCache::Source>& source,
                                  ThumbnailStore* store) {
    if (path.empty()) return nullptr;
    auto picture = std::make_unique<TPicture>();
    // The rendition's maker keeps an image of the size the cache takes.
    const EntryImageWish wish(source && store);
    try {
        picture->LoadFromFile(path);
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const EInvalidGraphic&) {
        if (source && store) store->AddFailure(*source);
        return nullptr;
    } catch (...) {
        return nullptr;
    }
    const QImage entry = TakeEntryImage();
    if (source && store && picture->Graphic()) store->Add(*source, *picture->Graphic(), entry);
    return picture;
}

}  // namespace

// One load's state, shared by its workers and the loader. Everything but the paths and the stop
// flag is guarded by the mutex.
struct PictureLoader::Job {
    std::vector<std::string> paths;
    int side = 0;
    ThumbnailStore* store = nullptr;
    std::atomic<bool> stop{false};
    std::mutex mutex;
    std::condition_variable made;
    std::vector<Slot> places;
    std::deque<std::pair<size_t, std::unique_ptr<TPicture>>> results;
    size_t preferFirst = 0;
    size_t preferLast = 0;
    size_t nextInOrder = 0;
    size_t finished = 0;  // positions made or taken
    size_t cut = 0;
    bool posted = false;
    std::vector<std::thread> threads;

    // The next position to load, visible ones first; the count of paths when none is left.
    size_t Pick() {
        for (size_t i = preferFirst; i < preferLast; ++i)
            if (places[i] == Slot::free) return i;
        while (nextInOrder < places.size() && places[nextInOrder] != Slot::free) ++nextInOrder;
        return nextInOrder;
    }

    // Loads position i, unless the load stopped first or memory ran out before it.
    std::unique_ptr<TPicture> Load(size_t i, bool& outOfMemory) {
        outOfMemory = false;
        const std::string& path = paths[i];
        if (path.empty() || stop.load()) return nullptr;
        ThumbnailProbe probe = ProbeThumbnailCache(path, side);
        if (probe.settled) return std::move(probe.picture);
        if (LoadSettings::beforeOpen) LoadSettings::beforeOpen(path);
        if (stop.load()) return nullptr;
        {
            const std::lock_guard lock(mutex);
            if (i >= cut) return nullptr;
        }
        try {
            return LoadOne(path, probe.source, store);
        } catch (const std::bad_alloc&) {
            outOfMemory = true;
            return nullptr;
        }
    }
};

PictureLoader::PictureLoader() {
    progressTimer_.setSingleShot(false);
    connect(&progressTimer_, &QTimer::timeout, this, [this] { ReportProgress(); });
}

PictureLoader::~PictureLoader() {
    Stop();
}

unsigned PictureLoader::ThreadCount(size_t count) {
    unsigned threads = LoadSettings::threads > 0 ? static_cast<unsigned>(LoadSettings::threads)
                                                 : std::thread::hardware_concurrency();
    threads = std::max(threads, 1u);
    return static_cast<unsigned>(std::min<size_t>(threads, std::max<size_t>(count, 1)));
}

void PictureLoader::Start(std::vector<std::string> paths, Arrived arrived, Progress progress,
                          Finished finished) {
    Stop();
    arrived_ = std::move(arrived);
    progress_ = std::move(progress);
    finished_ = std::move(finished);
    auto job = std::make_shared<Job>();
    job->paths = std::move(paths);
    job->places.assign(job->paths.size(), Slot::free);
    job->cut = job->paths.size();
    job->side = thumbnailSide_;
    job->store = &store_;
    // The entries of what loads are written once the load is over.
    store_.Hold(true);
    job_ = job;
    if (job->paths.empty()) {
        // Nothing to wait for: the end is handed over from the event loop all the same.
        job->posted = true;
        QMetaObject::invokeMethod(
            this, [this] { Deliver(); }, Qt::QueuedConnection);
        return;
    }
    Job* raw = job.get();
    auto work = [this, raw] {
        for (;;) {
            size_t i;
            {
                const std::lock_guard lock(raw->mutex);
                if (raw->stop.load()) return;
                i = raw->Pick();
                if (i >= raw->places.size()) return;
                raw->places[i] = Slot::inHand;
            }
            bool outOfMemory = false;
            std::unique_ptr<TPicture> picture = raw->Load(i, outOfMemory);
            bool post = false;
            {
                const std::lock_guard lock(raw->mutex);
                if (outOfMemory) raw->cut = std::min(raw->cut, i);
                raw->places[i] = Slot::made;
                raw->results.emplace_back(i, std::move(picture));
                ++raw->finished;
                post = !raw->posted;
                raw->posted = true;
            }
            raw->made.notify_all();
            // Queued by name, so that the call is made and handed over wholly inside Qt, under
            // its own lock: a functor made here would be read on the window's thread with no
            // lock of ours in between, which ThreadSanitizer (blind to Qt's locks) reports.
            if (post) QMetaObject::invokeMethod(this, "Deliver", Qt::QueuedConnection);
        }
    };
    const unsigned count = ThreadCount(job->paths.size());
    for (unsigned t = 0; t < count; ++t) {
        try {
            job->threads.emplace_back(work);
        } catch (const std::system_error&) {
            break;
        }
    }
    if (job->threads.empty()) {
        // No thread could be started: load here, as the old program did.
        work();
    }
    progressTimer_.start(std::max(0, LoadSettings::progressDelayMs));
}

void PictureLoader::Prefer(size_t first, size_t last) {
    if (!job_) return;
    const std::lock_guard lock(job_->mutex);
    job_->preferFirst = std::min(first, job_->places.size());
    job_->preferLast = std::min(std::max(first, last), job_->places.size());
}

void PictureLoader::Join() {
    if (!job_) return;
    for (auto& thread : job_->threads)
        if (thread.joinable()) thread.join();
}

void PictureLoader::Stop() {
    progressTimer_.stop();
    if (!job_) return;
    job_->stop.store(true);
    Join();
    job_.reset();
    store_.Hold(false);
}

bool PictureLoader::Running() const {
    return job_ != nullptr;
}

bool PictureLoader::TakeNow(size_t i, std::unique_ptr<TPicture>& picture) {
    if (!job_) return false;
    const std::shared_ptr<Job> job = job_;
    std::unique_lock lock(job->mutex);
    if (i >= job->places.size() || job->places[i] == Slot::handedOver) return false;
    if (job->places[i] == Slot::free) {
        job->places[i] = Slot::inHand;
        lock.unlock();
        bool outOfMemory = false;
        std::unique_ptr<TPicture> loaded = job->Load(i, outOfMemory);
        lock.lock();
        if (outOfMemory) job->cut = std::min(job->cut, i);
        job->places[i] = Slot::handedOver;
        ++job->finished;
        // The last position may be this one: the end is handed over from the event loop.
        if (job->finished == job->places.size() && !job->posted) {
            job->posted = true;
            QMetaObject::invokeMethod(
                this, [this] { Deliver(); }, Qt::QueuedConnection);
        }
        picture = std::move(loaded);
        return true;
    }
    // A worker has it in hand: at most one picture's decode to wait for.
    job->made.wait(lock, [&] { return job->places[i] == Slot::made; });
    for (auto it = job->results.begin(); it != job->results.end(); ++it) {
        if (it->first != i) continue;
        picture = std::move(it->second);
        job->results.erase(it);
        break;
    }
    job->places[i] = Slot::handedOver;
    return true;
}

void PictureLoader::Deliver() {
    const std::shared_ptr<Job> job = job_;
    if (!job) return;
    std::deque<std::pair<size_t, std::unique_ptr<TPicture>>> results;
    bool done;
    size_t cut;
    {
        const std::lock_guard lock(job->mutex);
        results.swap(job->results);
        for (const auto& result : results) job->places[result.first] = Slot::handedOver;
        job->posted = false;
        done = job->finished == job->places.size();
        cut = job->cut;
    }
    for (auto& [i, picture] : results) {
        // A handler may have stopped the load: nothing more arrives then.
        if (job_ != job) return;
        if (arrived_) arrived_(i, std::move(picture));
    }
    if (!done || job_ != job) return;
    progressTimer_.stop();
    Join();
    job_.reset();
    store_.Hold(false);
    if (finished_) finished_(cut);
}

void PictureLoader::ReportProgress() {
    if (!job_) {
        progressTimer_.stop();
        return;
    }
    progressTimer_.setInterval(std::max(1, LoadSettings::progressTickMs));
    size_t done;
    {
        const std::lock_guard lock(job_->mutex);
        done = job_->finished;
    }
    if (progress_) progress_(done, job_->places.size());
}
