#include "PictureLoader.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <utility>

#include "TDeferredGraphic.h"
#include "graphics/Background.h"
#include "graphics/Exception.h"
#include "graphics/FileIO.h"
#include "graphics/RenditionSize.h"

namespace {

// Where a position of a load stands.
enum class Slot : unsigned char {
    free,       // not taken yet
    inHand,     // being loaded
    made,       // loaded, waiting in the results to be handed over
    handedOver  // arrived, or taken by TakeNow
};

// The thumbnail of the file at path, read through buffer (the worker's own, used again for
// every file) and decoded reduced; its bytes are let go, so that what the folder keeps until
// they are read again is the thumbnail and the file's identity. Null for a file that does not
// load; running out of memory is not a damaged file and goes on. What it loads goes to the
// thumbnail cache in the background: its rendition, or for a file that does not decode a
// failure entry (one that cannot be opened may be readable later, and one whose decode was
// stopped is not damaged).
std::unique_ptr<TPicture> ThumbnailOf(const std::string& path,
                                      const std::optional<ThumbnailCache::Source>& source,
                                      ThumbnailStore* store, QByteArray& buffer) {
    if (path.empty()) return nullptr;
    const bool stored = source && store;
    // The rendition's maker keeps an image of the size the cache takes.
    const EntryImageWish wish(stored);
    std::shared_ptr<const TGraphic> graphic;
    try {
        FileIdentity identity;
        ReadFileInto(path, buffer, &identity);
        graphic = TPicture::LoadGraphic(LowerExtension(path), buffer, path, identity);
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const EInvalidGraphic&) {
        if (stored && !Background::StopRequested()) store->AddFailure(*source);
        return nullptr;
    } catch (...) {
        return nullptr;
    }
    const QImage entry = TakeEntryImage();
    if (stored) store->Add(*source, *graphic, entry);
    std::shared_ptr<const TGraphic> thumbnail = TDeferredGraphic::From(*graphic);
    return thumbnail ? std::make_unique<TPicture>(std::move(thumbnail)) : nullptr;
}

enum class Kind : unsigned char { thumbnails, bytes };

}  // namespace

// One load's state, shared by its workers and the loader. Everything but what is set before the
// workers start and the stop flag is guarded by the mutex.
struct PictureLoader::Job {
    struct Result {
        size_t at;  // the folder's position
        const TGraphic* from = nullptr;
        std::unique_ptr<TPicture> picture;
        bool handOver = true;
    };

    Kind kind = Kind::thumbnails;
    std::vector<Source> sources;  // thumbnails: one a position
    // Bytes: the pictures whose bytes are read, and their positions.
    std::vector<std::shared_ptr<const TGraphic>> wanted;
    std::vector<size_t> at;
    int side = 0;
    ThumbnailStore* store = nullptr;
    PictureLoader* loader = nullptr;  // told of results while not stopped
    std::atomic<bool> stop{false};
    std::mutex mutex;
    std::condition_variable made;
    std::vector<Slot> places;
    std::deque<Result> results;
    size_t preferFirst = 0;
    size_t preferLast = 0;
    size_t nextInOrder = 0;
    size_t finished = 0;  // positions made or taken
    size_t cut = 0;
    bool posted = false;
    unsigned live = 0;  // workers not ended yet
    std::vector<std::thread> threads;

    // The next place to work on, visible ones first; the count of places when none is left.
    size_t Pick() {
        for (size_t i = preferFirst; i < preferLast; ++i)
            if (places[i] == Slot::free) return i;
        while (nextInOrder < places.size() && places[nextInOrder] != Slot::free) ++nextInOrder;
        return nextInOrder;
    }

    // The thumbnail of position i, unless the load stopped first or memory ran out before it.
    std::unique_ptr<TPicture> Thumbnail(size_t i, QByteArray& buffer, bool& outOfMemory) {
        outOfMemory = false;
        const Source& source = sources[i];
        if (source.path.empty() || stop.load()) return nullptr;
        try {
            // A picture holding its bytes keeps them: its rendition is made again from them.
            if (source.held && !source.held->Deferred()) {
                try {
                    return std::make_unique<TPicture>(
                        TPicture::LoadGraphic(LowerExtension(source.path), source.held->Bytes(),
                                              source.held->Path(), source.held->Identity()));
                } catch (const Exception&) {
                    return std::make_unique<TPicture>(source.held);
                }
            }
            ThumbnailProbe probe = ProbeThumbnailCache(source.path, side);
            if (probe.settled) return std::move(probe.picture);
            if (LoadSettings::beforeOpen) LoadSettings::beforeOpen(source.path);
            if (stop.load()) return nullptr;
            {
                const std::lock_guard lock(mutex);
                if (i >= cut) return nullptr;
            }
            return ThumbnailOf(source.path, probe.source, store, buffer);
        } catch (const std::bad_alloc&) {
            outOfMemory = true;
            return nullptr;
        }
    }

    // The bytes of the k-th picture wanted, checked against the identity its thumbnail was
    // made from.
    Result Bytes(size_t k) {
        Result result{at[k], wanted[k].get(), nullptr, false};
        const TGraphic& from = *wanted[k];
        if (stop.load()) return result;
        if (LoadSettings::beforeBytes) LoadSettings::beforeBytes(from.Path());
        if (stop.load()) return result;
        const std::string extension = LowerExtension(from.Path());
        try {
            FileIdentity now;
            QByteArray bytes = ReadFileBytes(from.Path(), &now);
            if (now == from.Identity()) {
                result.picture = std::make_unique<TPicture>(TPicture::KeepGraphic(
                    extension, std::move(bytes), from.Path(), now, {from.Rendition()}));
                result.handOver = true;
                return result;
            }
            // Changed since its thumbnail was made: a new reading, and a new thumbnail.
            try {
                result.picture = std::make_unique<TPicture>(
                    TPicture::LoadGraphic(extension, std::move(bytes), from.Path(), now));
            } catch (const EInvalidGraphic&) {
                // Stopped, or no picture any more: the cell goes empty only for the latter.
                if (stop.load()) return result;
            }
            result.handOver = true;
        } catch (...) {
            // Not readable now (gone, or no memory): the picture stays without its bytes, and
            // a command that needs them says so.
        }
        return result;
    }

    // Does the work of place k on a worker thread.
    Result Work(size_t k, QByteArray& buffer, bool& outOfMemory) {
        outOfMemory = false;
        if (kind == Kind::bytes) return Bytes(k);
        return Result{k, nullptr, Thumbnail(k, buffer, outOfMemory), true};
    }
};

PictureLoader::PictureLoader() {
    progressTimer_.setSingleShot(false);
    connect(&progressTimer_, &QTimer::timeout, this, [this] { ReportProgress(); });
}

PictureLoader::~PictureLoader() {
    Stop();
    // Their stop flags are set: each ends within a row or a record of what it decodes.
    Reap(true);
}

unsigned PictureLoader::ThreadCount(size_t count) {
    unsigned threads = LoadSettings::threads > 0 ? static_cast<unsigned>(LoadSettings::threads)
                                                 : std::thread::hardware_concurrency();
    threads = std::max(threads, 1u);
    return static_cast<unsigned>(std::min<size_t>(threads, std::max<size_t>(count, 1)));
}

std::unique_ptr<TPicture> PictureLoader::LoadThumbnail(const std::string& path, int side) {
    ThumbnailProbe probe = ProbeThumbnailCache(path, side);
    if (probe.settled) return std::move(probe.picture);
    QByteArray buffer;
    try {
        return ThumbnailOf(path, std::nullopt, nullptr, buffer);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void PictureLoader::Start(std::vector<Source> sources, Arrived arrived, Progress progress,
                          Finished finished) {
    Stop();
    arrived_ = std::move(arrived);
    progress_ = std::move(progress);
    finished_ = std::move(finished);
    auto job = std::make_shared<Job>();
    job->kind = Kind::thumbnails;
    job->sources = std::move(sources);
    job->places.assign(job->sources.size(), Slot::free);
    job->cut = job->sources.size();
    job->side = thumbnailSide_;
    job->store = &store_;
    // The entries of what loads are written once the load is over.
    store_.Hold(true);
    Launch(job);
    progressTimer_.start(std::max(0, LoadSettings::progressDelayMs));
}

void PictureLoader::ReadBytes(
    std::vector<std::pair<size_t, std::shared_ptr<const TGraphic>>> wanted, BytesRead read,
    BytesDone done) {
    Stop();
    bytesRead_ = std::move(read);
    bytesDone_ = std::move(done);
    auto job = std::make_shared<Job>();
    job->kind = Kind::bytes;
    for (auto& [at, graphic] : wanted) {
        if (!graphic || graphic->Path().empty()) continue;
        job->at.push_back(at);
        job->wanted.push_back(std::move(graphic));
    }
    job->places.assign(job->wanted.size(), Slot::free);
    job->cut = job->wanted.size();
    Launch(job);
}

void PictureLoader::Launch(const std::shared_ptr<Job>& job) {
    job->loader = this;
    job_ = job;
    if (job->places.empty()) {
        // Nothing to wait for: the end is handed over from the event loop all the same.
        job->posted = true;
        QMetaObject::invokeMethod(this, "Deliver", Qt::QueuedConnection);
        return;
    }
    Job* raw = job.get();
    // The loader keeps the job until its threads are joined, so they may hold it bare.
    auto work = [raw] {
        // Reading bytes is background work: the window and the thumbnails come first. A
        // thread's nice value is its own on Linux; a refusal leaves it as it was.
        if (raw->kind == Kind::bytes)
            (void)::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), 5);
        // A stopped load ends a decode under way within a row or a record.
        const Background::Scope background(&raw->stop);
        // Every file is read into this one buffer, memory that is already the worker's.
        QByteArray buffer;
        for (;;) {
            size_t k;
            {
                const std::lock_guard lock(raw->mutex);
                if (raw->stop.load()) break;
                k = raw->Pick();
                if (k >= raw->places.size()) break;
                raw->places[k] = Slot::inHand;
            }
            bool outOfMemory = false;
            Job::Result result = raw->Work(k, buffer, outOfMemory);
            {
                const std::lock_guard lock(raw->mutex);
                if (outOfMemory) raw->cut = std::min(raw->cut, k);
                raw->places[k] = Slot::made;
                raw->results.push_back(std::move(result));
                ++raw->finished;
                // Told under the lock, so that a stop (taken under it too) is never followed
                // by a call to a loader that may be gone. Queued by name, so that the call is
                // made and handed over wholly inside Qt, under its own lock: a functor made here
                // would be read on the window's thread with no lock of ours in between, which
                // ThreadSanitizer (blind to Qt's locks) reports.
                if (!raw->posted && !raw->stop.load()) {
                    raw->posted = true;
                    QMetaObject::invokeMethod(raw->loader, "Deliver", Qt::QueuedConnection);
                }
            }
            raw->made.notify_all();
        }
        const std::lock_guard lock(raw->mutex);
        --raw->live;
    };
    const unsigned count = ThreadCount(job->places.size());
    for (unsigned t = 0; t < count; ++t) {
        try {
            {
                const std::lock_guard lock(job->mutex);
                ++job->live;
            }
            job->threads.emplace_back(work);
        } catch (const std::system_error&) {
            const std::lock_guard lock(job->mutex);
            --job->live;
            break;
        }
    }
    if (job->threads.empty()) {
        // No thread could be started: load here, as the old program did.
        {
            const std::lock_guard lock(job->mutex);
            ++job->live;
        }
        work();
    }
}

void PictureLoader::Prefer(size_t first, size_t last) {
    if (!job_ || job_->kind != Kind::thumbnails) return;
    const std::lock_guard lock(job_->mutex);
    job_->preferFirst = std::min(first, job_->places.size());
    job_->preferLast = std::min(std::max(first, last), job_->places.size());
}

void PictureLoader::Retire(std::shared_ptr<Job> job) {
    if (!job) return;
    retired_.push_back(std::move(job));
    Reap(false);
}

void PictureLoader::Reap(bool all) {
    for (auto it = retired_.begin(); it != retired_.end();) {
        Job& job = **it;
        bool ended;
        {
            const std::lock_guard lock(job.mutex);
            ended = job.live == 0;
        }
        if (!ended && !all) {
            ++it;
            continue;
        }
        for (auto& thread : job.threads)
            if (thread.joinable()) thread.join();
        it = retired_.erase(it);
    }
}

void PictureLoader::Stop() {
    progressTimer_.stop();
    if (!job_) return;
    const bool thumbnails = job_->kind == Kind::thumbnails;
    {
        const std::lock_guard lock(job_->mutex);
        job_->stop.store(true);
    }
    Retire(std::move(job_));
    job_.reset();
    if (thumbnails) store_.Hold(false);
}

bool PictureLoader::Running() const {
    return job_ && job_->kind == Kind::thumbnails;
}

bool PictureLoader::ReadingBytes() const {
    return job_ && job_->kind == Kind::bytes;
}

bool PictureLoader::TakeNow(size_t i, std::unique_ptr<TPicture>& picture) {
    if (!job_ || job_->kind != Kind::thumbnails) return false;
    const std::shared_ptr<Job> job = job_;
    std::unique_lock lock(job->mutex);
    if (i >= job->places.size() || job->places[i] == Slot::handedOver) return false;
    if (job->places[i] == Slot::free) {
        job->places[i] = Slot::inHand;
        lock.unlock();
        bool outOfMemory = false;
        QByteArray buffer;
        std::unique_ptr<TPicture> loaded = job->Thumbnail(i, buffer, outOfMemory);
        lock.lock();
        if (outOfMemory) job->cut = std::min(job->cut, i);
        job->places[i] = Slot::handedOver;
        ++job->finished;
        // The last position may be this one: the end is handed over from the event loop.
        if (job->finished == job->places.size() && !job->posted) {
            job->posted = true;
            QMetaObject::invokeMethod(this, "Deliver", Qt::QueuedConnection);
        }
        picture = std::move(loaded);
        return true;
    }
    // A worker has it in hand: at most one picture's decode to wait for.
    job->made.wait(lock, [&] { return job->places[i] == Slot::made; });
    for (auto it = job->results.begin(); it != job->results.end(); ++it) {
        if (it->at != i) continue;
        picture = std::move(it->picture);
        job->results.erase(it);
        break;
    }
    job->places[i] = Slot::handedOver;
    return true;
}

void PictureLoader::Deliver() {
    Reap(false);
    const std::shared_ptr<Job> job = job_;
    if (!job) return;
    std::deque<Job::Result> results;
    bool done;
    size_t cut;
    {
        const std::lock_guard lock(job->mutex);
        results.swap(job->results);
        for (const auto& result : results)
            if (job->kind == Kind::thumbnails) job->places[result.at] = Slot::handedOver;
        job->posted = false;
        done = job->finished == job->places.size();
        cut = job->cut;
    }
    // Copied: a handler may start another load, which sets new ones.
    const Arrived arrived = arrived_;
    const BytesRead bytesRead = bytesRead_;
    for (auto& result : results) {
        // A handler may have stopped the load: nothing more arrives then.
        if (job_ != job) return;
        if (job->kind == Kind::thumbnails) {
            if (arrived) arrived(result.at, std::move(result.picture));
        } else if (result.handOver && bytesRead) {
            bytesRead(result.at, result.from, std::move(result.picture));
        }
    }
    if (!done || job_ != job) return;
    progressTimer_.stop();
    Retire(std::move(job_));
    job_.reset();
    if (job->kind == Kind::thumbnails) {
        store_.Hold(false);
        const Finished finished = finished_;
        if (finished) finished(cut);
    } else {
        const BytesDone bytesDone = bytesDone_;
        if (bytesDone) bytesDone();
    }
}

void PictureLoader::ReportProgress() {
    if (!job_ || job_->kind != Kind::thumbnails) {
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
