#pragma once

// A folder's pictures, from their files to the window's cells:
//
//   file ──read into the worker's own buffer──> reduced decode ──> thumbnail ──> cell
//     (the bytes are let go: the picture keeps its thumbnail and its file's identity)
//   thumbnail cache ──valid entry──> thumbnail ──> cell            (the file is not opened)
//   thumbnail ──written after the load, at low priority──> thumbnail cache   (ThumbnailStore)
//
// and once every cell is drawn, bytes after:
//
//   file ──read into memory of its own──> identity as the thumbnail's? ──yes──> the picture
//                                                   │                    holds its bytes
//                                                   └──no──> a new reading: the cell redrawn
//
// nearest the selection first, within the memory budget (PictureBudget). From then on what is
// shown, saved and copied of a picture is those bytes. A picture without bytes (beyond the
// budget, or not reached yet) reads them when a command needs them, under the same check
// (TDeferredGraphic); the read-ahead (ReadAhead) does so for the next picture to be shown.

#include <QObject>
#include <QTimer>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ThumbnailStore.h"
#include "graphics/TPicture.h"

// How a folder's pictures are loaded.
struct LoadSettings {
    // Worker threads for one load; 0 takes one per core. Tests and measurements force one.
    static inline int threads = 0;
    // How long a load runs before its progress is reported, in milliseconds.
    static inline int progressDelayMs = 300;
    // How often the progress is reported once it is, in milliseconds.
    static inline int progressTickMs = 50;
    // Called on a worker thread just before it opens a file for its thumbnail. For tests: it
    // sees which files a load opened, and may hold the worker to make a load long.
    static inline std::function<void(const std::string& path)> beforeOpen;
    // Called on a worker thread just before it reads a picture's bytes. For tests, as beforeOpen.
    static inline std::function<void(const std::string& path)> beforeBytes;
    // The memory budget of a folder's pictures in bytes; 0 takes the machine's share. For tests.
    static inline int64_t memoryBudget = 0;
};

// Loads a folder's pictures on worker threads while the event loop runs: the thumbnails first,
// the positions asked for first (the visible cells), then the rest in list order; then, when
// asked, the pictures' bytes. Each result is handed over on the thread that started the load,
// from its event loop, as it arrives. Used from one thread. Stopping never waits: a stopped
// load's threads end on their own and what they make is dropped.
class PictureLoader : public QObject {
    Q_OBJECT

  public:
    // What position i is loaded from: its file, and the picture it holds already, if any (a
    // picture holding its bytes has its rendition made again from them, not from the file).
    struct Source {
        std::string path;
        std::shared_ptr<const TGraphic> held;
    };
    // A picture that arrived at position i; null for a file that does not load.
    using Arrived = std::function<void(size_t i, std::unique_ptr<TPicture> picture)>;
    // Files loaded of all, for the progress bar; called once the load has run
    // progressDelayMs, then every progressTickMs, and not after the end.
    using Progress = std::function<void(size_t done, size_t total)>;
    // The end of a load that was not stopped. cut is the first position at which memory ran
    // out (the positions from there are to be left as never reached), or the count of paths.
    using Finished = std::function<void(size_t cut)>;
    // The bytes read for the picture from at position i: picture is from with its bytes, or a
    // new reading of a file that changed since from's thumbnail was made (null when that does
    // not load). A file that cannot be read hands nothing over.
    using BytesRead =
        std::function<void(size_t i, const TGraphic* from, std::unique_ptr<TPicture> picture)>;
    // The end of a reading of bytes that was not stopped.
    using BytesDone = std::function<void()>;

    PictureLoader();
    ~PictureLoader() override;
    PictureLoader(const PictureLoader&) = delete;
    PictureLoader& operator=(const PictureLoader&) = delete;

    // Stops what is under way and starts loading the thumbnails of sources; an empty path
    // arrives as null.
    void Start(std::vector<Source> sources, Arrived arrived, Progress progress, Finished finished);
    // Loads the positions first..last-1 before any other not yet taken.
    void Prefer(size_t first, size_t last);
    // Stops what is under way and reads the bytes of the pictures wanted (each with its
    // position), in that order.
    void ReadBytes(std::vector<std::pair<size_t, std::shared_ptr<const TGraphic>>> wanted,
                   BytesRead read, BytesDone done);
    // Ends what is under way at once: no file is opened from now on, nothing more arrives, and
    // it returns without waiting for the files being decoded (their pictures are dropped).
    void Stop();
    // Whether thumbnails are being loaded (started, neither finished nor stopped).
    bool Running() const;
    // Whether bytes are being read (asked for, neither done nor stopped).
    bool ReadingBytes() const;
    // The picture of position i now, for a command that needs it before it has arrived: loaded
    // here, or waited for when a worker has it in hand. It then never arrives through Arrived.
    // False when the position has arrived already or there is no load: picture is left alone.
    bool TakeNow(size_t i, std::unique_ptr<TPicture>& picture);

    // The longest side that thumbnails taken from the desktop's cache must serve, from the next
    // Start on.
    void SetThumbnailSide(int side) { thumbnailSide_ = side; }
    // Writes the thumbnail cache entries of what loads; it outlives the loads.
    ThumbnailStore& Store() { return store_; }

    // The worker threads a load of count files takes.
    static unsigned ThreadCount(size_t count);
    // The thumbnail of the file at path as a worker makes it: from the thumbnail cache, or read
    // and decoded reduced; its bytes are not kept. Null when it does not load.
    static std::unique_ptr<TPicture> LoadThumbnail(const std::string& path, int side);

  private:
    struct Job;
    // Invokable by name: a worker queues it without making anything the window's thread reads.
    Q_INVOKABLE void Deliver();
    void ReportProgress();
    // Hands job's threads over to end on their own; joined once they have.
    void Retire(std::shared_ptr<Job> job);
    // Joins the retired threads that have ended; with all, every one.
    void Reap(bool all);
    void Launch(const std::shared_ptr<Job>& job);

    std::shared_ptr<Job> job_;
    std::vector<std::shared_ptr<Job>> retired_;
    Arrived arrived_;
    Progress progress_;
    Finished finished_;
    BytesRead bytesRead_;
    BytesDone bytesDone_;
    QTimer progressTimer_;
    int thumbnailSide_ = 128;
    ThumbnailStore store_;
};
