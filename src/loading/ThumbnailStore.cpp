#include "ThumbnailStore.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <limits>
#include <system_error>

#include "TDeferredGraphic.h"
#include "graphics/Background.h"
#include "graphics/Exception.h"
#include "graphics/FileIO.h"
#include "graphics/Limits.h"
#include "graphics/RenditionSize.h"

namespace {
// Sources kept to be read again after a load; more are dropped. A folder of thousands of photos
// then takes minutes of idle time, not hours.
constexpr size_t kMaxLater = 2048;

}  // namespace

std::optional<ThumbnailCache::Source> ThumbnailSource(const std::string& path) {
    if (path.empty() || !ThumbnailCache::Instance().Enabled()) return std::nullopt;
    struct stat st;
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    return ThumbnailCache::Source{path, static_cast<int64_t>(st.st_mtim.tv_sec),
                                  static_cast<int64_t>(st.st_size)};
}

ThumbnailProbe ProbeThumbnailCache(const std::string& path, int side) {
    ThumbnailProbe probe;
    ThumbnailCache& cache = ThumbnailCache::Instance();
    if (path.empty() || !cache.Enabled()) return probe;
    // The identity is taken before the entry is read: a file changed in between has another
    // modification time or size than the entry, or than the identity when it is read later.
    // One look at the file gives both the identity and what the cache knows it by.
    struct stat st;
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return probe;
    const FileIdentity identity = IdentityFrom(st);
    probe.source = ThumbnailCache::Source{path, static_cast<int64_t>(st.st_mtim.tv_sec),
                                          static_cast<int64_t>(st.st_size)};
    if (cache.IsKnownFailure(*probe.source)) {
        probe.settled = true;
        return probe;
    }
    // A normal entry (128 on its longer side) of a picture in the usual proportions, 4:3 or
    // longer, is 96 or less on its shorter side: for cells bigger than that, the larger entry
    // is looked up first, so that the smaller one is not decoded in vain; then only the normal
    // one is left to look at.
    constexpr int kNormalSide = 128;
    const bool largerFirst = side > kNormalSide * 3 / 4 && side <= kNormalSide;
    std::optional<ThumbnailCache::Thumbnail> found;
    if (largerFirst) found = cache.Lookup(*probe.source, kNormalSide + 1);
    if (!found)
        found = cache.Lookup(*probe.source, side,
                             largerFirst ? kNormalSide : std::numeric_limits<int>::max());
    if (!found) return probe;
    // A cell is filled in both directions: an entry whose shorter side falls short of it (a
    // landscape photo's 128 x 96 for a cell of 122) gives way to a larger one that covers it.
    const QSize got = found->image.size();
    const int shorter = std::min(got.width(), got.height());
    if (shorter > 0 && shorter < side) {
        const int64_t cover =
            (int64_t{side} * std::max(got.width(), got.height()) + shorter - 1) / shorter;
        if (cover > std::max(got.width(), got.height())) {
            auto larger =
                cache.Lookup(*probe.source,
                             static_cast<int>(std::min<int64_t>(cover, Limits::kMaxThumbnailSide)));
            if (larger && larger->image.width() > got.width()) found = std::move(larger);
        }
    }
    probe.settled = true;
    probe.picture = std::make_unique<TPicture>(
        std::make_shared<TDeferredGraphic>(path, identity, found->image, found->originalSize));
    return probe;
}

namespace {

// The entry's image: the rendition with the picture's own proportions (a metafile's rendition
// is bounded on each side alone).
QImage EntryImage(const QImage& rendition, QSize size) {
    if (!size.isValid() || size.isEmpty()) return rendition;
    const QSize kept = size.scaled(rendition.size(), Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
    if (kept == rendition.size() || (rendition.size() == size)) return rendition;
    return rendition.scaled(kept, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

}  // namespace

ThumbnailStore::~ThumbnailStore() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
        waiting_.clear();
        later_.clear();
    }
    // A re-read under way stops within a row of its decode: quitting never waits for it.
    quit_.store(true);
    wake_.notify_all();
    if (worker_.joinable()) worker_.join();
}

void ThumbnailStore::Add(const ThumbnailCache::Source& source, const TGraphic& graphic,
                         const QImage& image) {
    if (graphic.Deferred()) return;
    {
        const std::lock_guard lock(mutex_);
        if (stopping_) return;
        if (waiting_.size() >= kMaxWaiting) {
            Later(source);
            return;
        }
    }
    Push({source, image.isNull() ? graphic.Rendition() : image,
          QSize(graphic.Width(), graphic.Height())});
}

void ThumbnailStore::Later(const ThumbnailCache::Source& source) {
    if (later_.size() < kMaxLater) later_.push_back(source);
}

void ThumbnailStore::Hold(bool held) {
    {
        const std::lock_guard lock(mutex_);
        held_ = held;
    }
    wake_.notify_all();
}

void ThumbnailStore::AddFailure(const ThumbnailCache::Source& source) {
    Push({source, QImage(), QSize()});
}

void ThumbnailStore::Push(Entry entry) {
    {
        const std::lock_guard lock(mutex_);
        if (stopping_) return;
        if (waiting_.size() >= kMaxWaiting) {
            // Another load thread took the last place since Add looked, or a failure comes
            // beyond it: the file is read again like those beyond.
            Later(entry.source);
            return;
        }
        if (!worker_.joinable()) {
            try {
                worker_ = std::thread(&ThumbnailStore::Run, this);
            } catch (const std::system_error&) {
                return;
            }
        }
        waiting_.push_back(std::move(entry));
    }
    wake_.notify_one();
}

void ThumbnailStore::Cancel() {
    {
        const std::lock_guard lock(mutex_);
        waiting_.clear();
        later_.clear();
    }
    idle_.notify_all();
}

void ThumbnailStore::WaitIdle() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [&] { return waiting_.empty() && later_.empty() && !busy_; });
}

void ThumbnailStore::StoreFromFile(const ThumbnailCache::Source& source) {
    // A file changed since it was listed gets its entry on its next visit. It is looked at as
    // its source was made (whole seconds as stat gives them), then as a whole identity.
    struct stat st;
    if (::stat(source.path.c_str(), &st) != 0 || st.st_mtim.tv_sec != source.mtime ||
        static_cast<int64_t>(st.st_size) != source.size)
        return;
    const FileIdentity listed = IdentityFrom(st);
    TPicture picture;
    const EntryImageWish wish(true);
    try {
        picture.LoadFromFile(source.path);
    } catch (const EInvalidGraphic&) {
        if (IdentityOf(source.path) == listed) ThumbnailCache::Instance().StoreFailure(source);
        return;
    } catch (...) {
        return;
    }
    const QImage image = TakeEntryImage();
    const TGraphic* graphic = picture.Graphic();
    if (!graphic || !(graphic->Identity() == listed)) return;
    const QSize size(graphic->Width(), graphic->Height());
    ThumbnailCache::Instance().Store(
        source, EntryImage(image.isNull() ? graphic->Rendition() : image, size), size);
}

void ThumbnailStore::Run() {
    // Background work: the load on every core comes first. A thread's nice value is its own on
    // Linux; a refusal leaves it at the usual priority.
    (void)::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), 19);
    const Background::Scope background(&quit_);
    std::unique_lock lock(mutex_);
    for (;;) {
        // Nothing is written while held: a load on every core would pay for it. The files
        // beyond the waiting entries are read again once those are written.
        wake_.wait(lock,
                   [&] { return stopping_ || ((!waiting_.empty() || !later_.empty()) && !held_); });
        if (stopping_) break;
        busy_ = true;
        if (!waiting_.empty()) {
            Entry entry = std::move(waiting_.front());
            waiting_.pop_front();
            lock.unlock();
            ThumbnailCache& cache = ThumbnailCache::Instance();
            try {
                if (entry.image.isNull())
                    cache.StoreFailure(entry.source);
                else
                    cache.Store(entry.source, EntryImage(entry.image, entry.size), entry.size);
            } catch (...) {
                // An entry is a convenience: one that cannot be written is left out.
            }
            entry = Entry{};
        } else {
            const ThumbnailCache::Source source = std::move(later_.front());
            later_.pop_front();
            lock.unlock();
            try {
                StoreFromFile(source);
            } catch (...) {
            }
        }
        lock.lock();
        busy_ = false;
        idle_.notify_all();
    }
    busy_ = false;
    idle_.notify_all();
}
