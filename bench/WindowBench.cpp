#include "WindowBench.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QScrollBar>
#include <QSettings>
#include <QSignalBlocker>
#include <QStandardPaths>
#include <QTimer>
#include <QToolButton>
#include <QWindow>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <thread>
#include <unordered_set>

#include "PaintProbe.h"
#include "ProcMemory.h"
#include "browser/TForm1.h"
#include "graphics/PixelCache.h"
#include "graphics/metafile/TMetafile.h"
#include "loading/ThumbnailCache.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kWindowWidth = 1280;
constexpr int kWindowHeight = 1024;
constexpr int kTreeWidth = 200;
constexpr int kCell = 128;
constexpr int kPageRepaints = 50;
constexpr double kTimeout = 600;

double Since(Clock::time_point start, Clock::time_point end = Clock::now()) {
    return std::chrono::duration<double>(end - start).count();
}

// Runs the event loop until done() or the timeout. What done() looks at changes only in events
// (paints, arrivals, exposure), so the loop sleeps between them; one timer wakes it at the
// deadline. A periodic timer here would wake the window's thread on every tick and take the
// cores from the load being measured.
bool RunUntil(const std::function<bool()>& done, double seconds) {
    QTimer deadline;
    deadline.setSingleShot(true);
    deadline.setTimerType(Qt::PreciseTimer);
    const auto start = Clock::now();
    while (!done()) {
        const double left = seconds - Since(start);
        if (left < 0) return false;
        // Set again after each wake: a timer may fire a little early.
        if (!deadline.isActive()) deadline.start(static_cast<int>(std::ceil(left * 1000)) + 1);
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

void Pause(double seconds) {
    RunUntil([] { return false; }, seconds);
}

// The window a user of a usual screen has: the program reads its placement and cell size from
// the settings, which live in the bench's own configuration folder.
void WriteStartSettings(bool thumbnailCache) {
    QSettings store(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                        QStringLiteral("/NAVO/Zorvi.conf"),
                    QSettings::IniFormat);
    store.beginGroup(QStringLiteral("Settings"));
    const auto put = [&](const char* name, int value) {
        store.setValue(QLatin1String(name), QString::number(value));
    };
    put("Left", 0);
    put("Top", 0);
    put("Width", kWindowWidth);
    put("Height", kWindowHeight);
    put("TreeWidth", kTreeWidth);
    put("Direct", 0);
    put("CX", kCell);
    put("CY", kCell);
    put("ThumbnailCache", thumbnailCache ? 1 : 0);
}

// Empties the thumbnail cache once the entries of the last run are written.
void EmptyThumbnailCache(TForm1& form) {
    form.loader.Store().WaitIdle();
    QDir(QFile::decodeName(QByteArray::fromStdString(ThumbnailCache::Instance().Root())))
        .removeRecursively();
}

bool IsMetafile(const TGraphic* graphic) {
    return dynamic_cast<const TMetafile*>(graphic) != nullptr;
}

// Whether showing the picture needs no decode. A metafile is played at every show.
bool FullPixelsReady(const TGraphic* graphic) {
    if (!graphic || IsMetafile(graphic)) return false;
    const QImage rendition = graphic->Rendition();
    if (rendition.width() >= graphic->Width() && rendition.height() >= graphic->Height())
        return true;
    QImage image;
    return PixelCache::Instance().Find(graphic, image);
}

class Bench {
  public:
    Bench(const std::string& folder, const std::string& emptyFolder, int runs,
          const CacheMode& cache)
        : folder_(folder), emptyFolder_(emptyFolder), runs_(runs), cache_(cache) {}

    WindowFigures Run() {
        WriteStartSettings(cache_.On());
        form_ = std::make_unique<TForm1>();
        form_->show();
        RunUntil([&] { return form_->windowHandle() && form_->windowHandle()->isExposed(); }, 10);
        WatchGrid();
        gridProbe_ = std::make_unique<PaintProbe>(form_->DrawGrid1->viewport(),
                                                  [&] { return GridShowsAll(); });
        firstProbe_ =
            std::make_unique<PaintProbe>(form_->DrawGrid1->viewport(), [] { return true; });
        // The picture shown is that of the file, read from it when its bytes were left there.
        imageProbe_ = std::make_unique<PaintProbe>(form_->Image1, [&] {
            const TGraphic* shown = form_->Image1->Picture().Graphic();
            return shown && shown->Path() == expectedPath_ &&
                   shown->Identity() == expectedIdentity_ &&
                   (IsMetafile(shown) || FullPixelsReady(shown));
        });
        // Every picture type, as the type box's last item.
        form_->FilterBox->setCurrentIndex(static_cast<int>(FilterMasks.size()) - 1);
        form_->FilterBoxChange(form_->FilterBox);
        GoTo(emptyFolder_);
        Pause(0.2);

        figures_.platform = QGuiApplication::platformName();
        figures_.window = form_->size();
        figures_.cell = form_->CellCX;
        figures_.rssBeforeLoad = ResidentBytes();
        MeasureGrid();
        figures_.gridViewport = form_->DrawGrid1->viewport()->size();
        figures_.rssLoaded = ResidentBytes();
        figures_.peakLoaded = PeakResidentBytes();
        MeasurePageRepaint();
        figures_.peakReset = ResetPeakResident();
        MeasureSinglePicture();
        figures_.peakSingle = PeakResidentBytes();
        MeasureFolderChange();

        gridProbe_.reset();
        firstProbe_.reset();
        imageProbe_.reset();
        form_.reset();
        QCoreApplication::processEvents();
        return figures_;
    }

  private:
    // Moves the tree to path as the program does; the tree's own change report, which would
    // load the folder a second time 50 ms later, is held back.
    void SetPathQuietly(const std::string& path) {
        const QSignalBlocker blocker(form_->PathDir);
        form_->PathDir->SetPath(path, true);
        Pause(2.0 * ZTreeDir::ChangeDelay / 1000);
    }

    void GoTo(const std::string& path) {
        SetPathQuietly(path);
        form_->RefreshFolder();
    }

    // Notes which files' cells were drawn with their picture.
    void WatchGrid() {
        auto draw = form_->DrawGrid1->OnDrawCell;
        form_->DrawGrid1->OnDrawCell = [this, draw](int col, int row, const QRect& rect,
                                                    QPainter& canvas) {
            draw(col, row, rect, canvas);
            ++cellsDrawn_;
            const int i = row * form_->DrawGrid1->ColCount() + col;
            const TPicture* picture = form_->PictureAt(i);
            if (picture && !picture->Empty()) drawnWithPicture_.insert(i);
        };
    }

    // Whether every visible cell that stands for a file has been drawn with its picture.
    bool GridShowsAll() const {
        const TDrawGrid* grid = form_->DrawGrid1;
        const int n = form_->FileListBox1->Count();
        const QSize view = grid->viewport()->size();
        const int x = grid->horizontalScrollBar()->value();
        const int y = grid->verticalScrollBar()->value();
        const int cw = grid->DefaultColWidth();
        const int rh = grid->DefaultRowHeight();
        const int lastCol = std::min(grid->ColCount() - 1, (x + view.width() - 1) / cw);
        const int lastRow = std::min(grid->RowCount() - 1, (y + view.height() - 1) / rh);
        for (int r = y / rh; r <= lastRow; ++r)
            for (int c = x / cw; c <= lastCol; ++c) {
                const int i = r * grid->ColCount() + c;
                if (i < n && !drawnWithPicture_.count(i)) return false;
            }
        return true;
    }

    bool AllLoaded() const { return !form_->Loading(); }

    int VisibleFiles() const {
        const TDrawGrid* grid = form_->DrawGrid1;
        const QSize view = grid->viewport()->size();
        const int cols = std::min(grid->ColCount(), (view.width() + grid->DefaultColWidth() - 1) /
                                                        grid->DefaultColWidth());
        const int rows = std::min(grid->RowCount(), (view.height() + grid->DefaultRowHeight() - 1) /
                                                        grid->DefaultRowHeight());
        int visible = 0;
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c)
                visible += r * grid->ColCount() + c < form_->FileListBox1->Count();
        return visible;
    }

    int LoadedCount() const {
        int loaded = 0;
        for (int i = 0; i < form_->FileListBox1->Count(); ++i)
            loaded += form_->PictureAt(i) != nullptr;
        return loaded;
    }

    void MeasureGrid() {
        for (int r = 0; r < runs_; ++r) {
            // Leaving for another folder frees the pictures, so that every run loads them again.
            if (r > 0) GoTo(emptyFolder_);
            // The entries of the last run are written before this one starts, whatever the mode:
            // one run's writes are never counted in the next.
            form_->loader.Store().WaitIdle();
            if (cache_.name == "cold") EmptyThumbnailCache(*form_);
            drawnWithPicture_.clear();
            gridProbe_->Arm();
            firstProbe_->Arm();
            SetPathQuietly(folder_);
            // An event posted every 10 ms from another thread, as input would arrive; each
            // notes how long it waited for the event loop.
            std::atomic<bool> posting{true};
            double longest = 0;
            std::thread poster([&] {
                while (posting.load()) {
                    const auto posted = Clock::now();
                    QMetaObject::invokeMethod(
                        form_.get(),
                        [&longest, posted] { longest = std::max(longest, Since(posted)); },
                        Qt::QueuedConnection);
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                }
            });
            const auto start = Clock::now();
            form_->RefreshFolder();
            figures_.refreshReturned.push_back(Since(start));
            const bool complete = RunUntil([&] { return gridProbe_->Completed(); }, kTimeout);
            const bool loaded = complete && RunUntil([&] { return AllLoaded(); }, kTimeout);
            const double end = Since(start);
            const bool bytes = loaded && RunUntil([&] { return !form_->ReadingBytes(); }, kTimeout);
            const double bytesEnd = Since(start);
            posting.store(false);
            poster.join();
            QCoreApplication::processEvents();
            if (!complete || !loaded || !bytes) {
                ++figures_.timeouts;
                continue;
            }
            if (firstProbe_->Completed())
                figures_.firstPaint.push_back(Since(start, firstProbe_->CompletedAt()));
            figures_.gridComplete.push_back(Since(start, gridProbe_->CompletedAt()));
            figures_.gridPaints += gridProbe_->Paints();
            figures_.allLoaded.push_back(end);
            figures_.bytesComplete.push_back(bytesEnd);
            figures_.inputLatencyMax.push_back(longest);
        }
        figures_.visibleFiles = VisibleFiles();
        figures_.files = form_->FileListBox1->Count();
        figures_.loaded = LoadedCount();
        // Nor in the repaints and the single picture measured next.
        form_->loader.Store().WaitIdle();
    }

    // Leaving the folder while its pictures load, once a quarter of them have arrived (the
    // decodes of the others in flight): how long the window's thread is held.
    void MeasureFolderChange() {
        form_->mnuPicListClick(form_->mnuPicList);
        const int n = form_->FileListBox1->Count();
        for (int r = 0; r < runs_; ++r) {
            GoTo(emptyFolder_);
            form_->loader.Store().WaitIdle();
            if (cache_.name == "cold") EmptyThumbnailCache(*form_);
            SetPathQuietly(folder_);
            form_->RefreshFolder();
            RunUntil([&] { return !form_->Loading() || LoadedCount() >= std::max(1, n / 4); },
                     kTimeout);
            if (!form_->Loading()) continue;
            SetPathQuietly(emptyFolder_);
            const auto start = Clock::now();
            form_->RefreshFolder();
            figures_.folderChange.push_back(Since(start));
        }
    }

    void MeasurePageRepaint() {
        // Pending updates (the current cell's marking) are drawn first, outside the timing.
        Pause(0.1);
        cellsDrawn_ = 0;
        form_->DrawGrid1->Repaint();
        figures_.pageCells = cellsDrawn_;
        for (int i = 0; i < kPageRepaints; ++i) {
            const auto start = Clock::now();
            form_->DrawGrid1->Repaint();
            figures_.pageRepaint.push_back(Since(start));
        }
    }

    const TGraphic* GraphicAt(int i) const {
        const TPicture* picture = form_->PictureAt(i);
        return picture ? picture->Graphic() : nullptr;
    }

    // A file whose full pixels, and those of the file after it, are not decoded yet.
    int UncachedPair(int from) const {
        const int n = form_->FileListBox1->Count();
        for (int k = from; k + 1 < n; ++k)
            if (GraphicAt(k) && GraphicAt(k + 1) && !FullPixelsReady(GraphicAt(k)) &&
                !FullPixelsReady(GraphicAt(k + 1)))
                return k;
        return -1;
    }

    // Times one step of the single picture view until Image1 painted the full picture of file i.
    bool TimeShow(int i, const std::function<void()>& step, std::vector<double>& out) {
        const TGraphic* expected = GraphicAt(i);
        expectedPath_ = expected ? expected->Path() : std::string();
        expectedIdentity_ = expected ? expected->Identity() : FileIdentity();
        imageProbe_->Arm();
        const auto start = Clock::now();
        step();
        if (!RunUntil([&] { return imageProbe_->Completed(); }, kTimeout)) {
            ++figures_.timeouts;
            return false;
        }
        out.push_back(Since(start, imageProbe_->CompletedAt()));
        return true;
    }

    void MeasureSinglePicture() {
        form_->mnuSelectClick(form_->mnuSelect);
        Pause(0.2);
        const int n = form_->FileListBox1->Count();
        for (int r = 0; r < runs_; ++r) {
            int k = UncachedPair(1 + n * r / std::max(1, runs_));
            if (k < 0) k = UncachedPair(1);
            if (k < 0) break;
            form_->FileListBox1->SetItemIndex(k);
            // Nothing of it read ahead, and the read-ahead of the step before at rest.
            form_->readAhead.Cancel();
            form_->readAhead.WaitIdle();
            if (!TimeShow(
                    k, [&] { form_->ShowSelectedPicture(); }, figures_.show))
                continue;
            figures_.shownFiles.push_back(form_->GetFilePath(k));
            // A user looks at the picture before stepping on.
            Pause(1.0);
            figures_.nextReadyBeforeClick += FullPixelsReady(GraphicAt(k + 1));
            if (!form_->BtnNext->isEnabled()) {
                std::fprintf(stderr, "zorvi-bench: the Next button is disabled at file %d\n", k);
                continue;
            }
            TimeShow(
                k + 1, [&] { form_->BtnNext->click(); }, figures_.next);
        }
    }

    std::string folder_;
    std::string emptyFolder_;
    int runs_;
    CacheMode cache_;
    std::unique_ptr<TForm1> form_;
    std::unique_ptr<PaintProbe> gridProbe_;
    std::unique_ptr<PaintProbe> firstProbe_;
    std::unique_ptr<PaintProbe> imageProbe_;
    std::unordered_set<int> drawnWithPicture_;
    int cellsDrawn_ = 0;
    std::string expectedPath_;
    FileIdentity expectedIdentity_;
    WindowFigures figures_;
};

}  // namespace

WindowFigures MeasureWindow(const std::string& folder, const std::string& emptyFolder, int runs,
                            const CacheMode& cache) {
    return Bench(folder, emptyFolder, runs, cache).Run();
}

bool FillThumbnailCache(const std::string& folder) {
    WriteStartSettings(true);
    TForm1 form;
    form.show();
    RunUntil([&] { return form.windowHandle() && form.windowHandle()->isExposed(); }, 10);
    form.FilterBox->setCurrentIndex(static_cast<int>(FilterMasks.size()) - 1);
    form.FilterBoxChange(form.FilterBox);
    {
        const QSignalBlocker blocker(form.PathDir);
        form.PathDir->SetPath(folder, true);
    }
    form.RefreshFolder();
    const bool loaded = RunUntil([&] { return !form.Loading(); }, kTimeout);
    form.loader.Store().WaitIdle();
    return loaded;
}
