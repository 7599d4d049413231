#pragma once

#include <QObject>
#include <QTimer>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "graphics/TPicture.h"
#include "graphics/ThumbnailStore.h"

// How a folder's pictures are loaded.
struct LoadSettings {
    // Worker threads for one load; 0 takes one per core. Tests and measurements force one.
    static inline int threads = 0;
    // How long a load runs before its progress is reported, in milliseconds.
    static inline int progressDelayMs = 300;
    // How often the progress is reported once it is, in milliseconds.
    static inline int progressTickMs = 50;
    // Called on a worker thread just before it opens a file of a load. For tests: it sees which
    // files a load opened, and may hold the worker to make a load long.
    static inline std::function<void(const std::string& path)> beforeOpen;
    // The memory budget of a folder's pictures in bytes; 0 takes the machine's share. For tests.
    static inline int64_t memoryBudget = 0;
};

// Loads a folder's pictures on worker threads while the event loop runs: the positions asked
// for first (the visible cells), then the rest in list order. Each picture is handed over on the
// thread that started the load, from its event loop, as it arrives. Used from one thread.
class PictureLoader : public QObject {
    Q_OBJECT

  public:
    // A picture that arrived at position i; null for a file that does not load.
    using Arrived = std::function<void(size_t i, std::unique_ptr<TPicture> picture)>;
    // Files loaded of all, for the progress bar; called once the load has run
    // progressDelayMs, then every progressTickMs, and not after the end.
    using Progress = std::function<void(size_t done, size_t total)>;
    // The end of a load that was not stopped. cut is the first position at which memory ran
    // out (the positions from there are to be left as never reached), or the count of paths.
    using Finished = std::function<void(size_t cut)>;

    PictureLoader();
    ~PictureLoader() override;
    PictureLoader(const PictureLoader&) = delete;
    PictureLoader& operator=(const PictureLoader&) = delete;

    // Stops a load under way and starts loading paths; an empty path arrives as null.
    void Start(std::vector<std::string> paths, Arrived arrived, Progress progress,
               Finished finished);
    // Loads the positions first..last-1 before any other not yet taken.
    void Prefer(size_t first, size_t last);
    // Ends the load at once: no file is opened from now on, nothing more arrives, and it returns
    // as soon as the files being decoded are done with (their pictures are dropped).
    void Stop();
    // Whether a load is under way (started, neither finished nor stopped).
    bool Running() const;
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

  private:
    struct Job;
    // Invokable by name: a worker queues it without making anything the window's thread reads.
    Q_INVOKABLE void Deliver();
    void ReportProgress();
    void Join();

    std::shared_ptr<Job> job_;
    Arrived arrived_;
    Progress progress_;
    Finished finished_;
    QTimer progressTimer_;
    int thumbnailSide_ = 128;
    ThumbnailStore store_;
};
