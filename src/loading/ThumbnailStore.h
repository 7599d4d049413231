#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "ThumbnailCache.h"
#include "graphics/TPicture.h"

// A listed file as the desktop's thumbnail cache knows it: its path, modification time and size
// now; none when it cannot be examined or the cache is switched off.
std::optional<ThumbnailCache::Source> ThumbnailSource(const std::string& path);

// What the thumbnail cache says of a file before it is opened: whether it settles the load (a
// valid entry gives the picture, with its bytes left in the file; a failure entry of this
// program gives none), and the file's source for what the load then stores.
struct ThumbnailProbe {
    bool settled = false;
    std::unique_ptr<TPicture> picture;
    std::optional<ThumbnailCache::Source> source;
};
// side: the longest side the entry must serve. Icons' entries are scaled to the icon size.
ThumbnailProbe ProbeThumbnailCache(const std::string& path, int side);

// Writes thumbnail cache entries in the background, at low priority, one at a time: the load
// hands over a picture as it arrives and goes on. Only the rendition is kept while an entry
// waits. Beyond a bound only the file's source is kept, and once the waiting entries are
// written its picture is read again from the file to make its entry (up to a second bound; the
// files beyond it are stored on a later visit).
class ThumbnailStore {
  public:
    ThumbnailStore() = default;
    ~ThumbnailStore();
    ThumbnailStore(const ThumbnailStore&) = delete;
    ThumbnailStore& operator=(const ThumbnailStore&) = delete;

    // Entries waiting at most (each holds an image of up to 256 x 256); beyond them only the
    // source.
    static constexpr size_t kMaxWaiting = 256;

    // The entry of a picture that loaded from the file of source, made from image (the picture
    // up to the cache's largest written size) or, when that is null, from its rendition.
    void Add(const ThumbnailCache::Source& source, const TGraphic& graphic, const QImage& image);
    // The failure entry of a file that does not decode.
    void AddFailure(const ThumbnailCache::Source& source);
    // Drops the entries not yet written.
    void Cancel();
    // While held, entries wait and none is written: a folder's load comes first, and even a
    // low-priority writer takes from it on a machine of few cores. Beyond the bound only the
    // files' sources wait meanwhile.
    void Hold(bool held);
    // Waits until every entry handed over has been written, those read again included. For
    // tests and measurements.
    void WaitIdle();

  private:
    struct Entry {
        ThumbnailCache::Source source;
        QImage image;  // null for a failure entry
        QSize size;
    };
    // Hands an entry to the writer; one that finds the waiting entries full is kept as Add
    // keeps those beyond them, its file read again.
    void Push(Entry entry);
    // Keeps source to be read again once the waiting entries are written, room permitting.
    // Called with mutex_ held.
    void Later(const ThumbnailCache::Source& source);
    void Run();
    // Reads the picture of source again and writes its entry (a failure entry when it does not
    // decode), unless the file changed.
    static void StoreFromFile(const ThumbnailCache::Source& source);

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::deque<Entry> waiting_;
    std::deque<ThumbnailCache::Source> later_;
    bool busy_ = false;
    bool stopping_ = false;
    bool held_ = false;
    std::atomic<bool> quit_{false};
    std::thread worker_;
};
