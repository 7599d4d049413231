// Measures Zorvi's main window on a folder of pictures and, in the same run, what the machine
// itself can do on the same files, so that every figure is also a ratio.
//
//   zorvi-bench FOLDER [--runs N] [--json] [--thumbnail-cache cold|warm|off]
//
// The desktop's thumbnail cache lives in a temporary folder: "cold" (the default, what a first
// visit meets) empties it before every run, "warm" has a first process fill it and then measures
// visits that find it filled, "off" switches it off.
//
// With --json the last line of the output is one JSON object of the main figures (seconds,
// medians of the runs; see PrintJson).
//
// The window runs on Qt's offscreen platform unless QT_QPA_PLATFORM says otherwise; its settings
// live in a temporary folder, never in the user's own.
#include <dirent.h>
#include <sys/stat.h>

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "MachineLimits.h"
#include "ProcMemory.h"
#include "Stats.h"
#include "WindowBench.h"
#include "graphics/Limits.h"
#include "graphics/TPicture.h"
#include "platform/MessageBox.h"
#include "platform/TApplication.h"

namespace {

// Goes by name alone, not by file type or extension: a name counts from five characters up
// ("a.bmp") when it does not start with a dot, which also drops "." and "..". A folder that cannot
// be opened gives an empty list.
std::vector<std::string> PictureFiles(const std::string& folder) {
    std::vector<std::string> files;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (dirent* e = ::readdir(dir)) {
            // Copied at once, because the next readdir may overwrite the entry.
            std::string name = e->d_name;
            if (name.size() > 4 && name[0] != '.') files.push_back(folder + "/" + name);
        }
        ::closedir(dir);
    }
    // readdir promises no order. Sorting makes the sample that main takes from this list the same
    // from one start to the next.
    std::sort(files.begin(), files.end());
    return files;
}

using Clock = std::chrono::steady_clock;

// Beyond this many files, the machine's limits are measured on a sample.
constexpr size_t kSampleFiles = 200;

// Works on the steady clock, so a change of the system time during a run cannot bend a figure.
double Seconds(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Reads every file once, so that every run finds them in the page cache alike.
void WarmPageCache(const std::vector<std::string>& files) {
    std::vector<char> buffer(1 << 20);
    for (const auto& path : files) {
        std::ifstream in(path, std::ios::binary);
        // The bytes are thrown away; reading them is the purpose. A last chunk shorter than 1 MiB
        // is still read but sets the fail state, which ends the loop, so a small file takes a
        // single call.
        while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()))) {
        }
    }
}

// Loads every file into a picture on `threads` threads.
double LoadAll(const std::vector<std::string>& files, unsigned threads,
               std::vector<TPicture>& pictures) {
    // Done before the clock starts, so freeing the pictures of an earlier call is not timed. The
    // vector gets its full size here because the threads write into it without a lock: it must not
    // grow while they run.
    pictures.assign(files.size(), TPicture());
    std::atomic<size_t> next{0};
    const auto start = Clock::now();
    std::vector<std::thread> pool;
    // Starting the threads falls inside the measured time, also when there is only one.
    for (unsigned t = 0; t < threads; ++t)
        pool.emplace_back([&] {
            // The atomic increment hands each index to exactly one thread, whichever is free, so
            // one large file does not hold up the others. Each thread leaves on its first index
            // past the end, so next finishes at files.size() plus the number of threads.
            for (size_t i; (i = next++) < files.size();) {
                // An exception leaving a thread's function would end the whole process. A file
                // that fails costs its time and the thread goes on; main reports afterwards how
                // many pictures are not empty.
                try {
                    pictures[i].LoadFromFile(files[i]);
                } catch (const std::exception&) {
                }
            }
        });
    // The time runs until the slowest thread is done, and only after the joins may the caller read
    // the pictures.
    for (auto& th : pool) th.join();
    return Seconds(start);
}

// Other work on the machine shows in every figure; the ratios hold better than the times.
std::string LoadAverage() {
    // Where the file cannot be read the three strings stay empty, and the line shows blanks
    // instead of failing.
    std::ifstream in("/proc/loadavg");
    std::string one, five, fifteen;
    in >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

// Decimal megabytes of 1,000,000 bytes, not MiB.
double Megabytes(long long bytes) {
    return static_cast<double>(bytes) / 1e6;
}

void PrintSeconds(const char* label, const std::vector<double>& v) {
    std::printf("  %-44s %9.4f s", label, Median(v));
    // Up to nine values are listed one by one; from ten on only the count and the range are given.
    // A single value is its own median and needs no addition.
    if (v.size() > 9) {
        std::printf("   (%zu times, %.4f to %.4f)", v.size(), *std::min_element(v.begin(), v.end()),
                    *std::max_element(v.begin(), v.end()));
    } else if (v.size() > 1) {
        std::printf("   (runs:");
        for (double x : v) std::printf(" %.4f", x);
        std::printf(")");
    }
    std::printf("\n");
}

void PrintMillis(const char* label, const std::vector<double>& v) {
    // The smallest and largest element are dereferenced below, which an empty vector does not
    // have.
    if (v.empty()) return;
    std::printf("  %-44s %9.3f ms  (%zu times, %.3f to %.3f)\n", label, Median(v) * 1e3, v.size(),
                *std::min_element(v.begin(), v.end()) * 1e3,
                *std::max_element(v.begin(), v.end()) * 1e3);
}

void PrintRatio(const char* label, double figure, double limit, const char* limitName) {
    // A figure or limit of zero or less counts as not measured, which also keeps the division
    // below from dividing by zero. Callers that already hold a ratio pass 1.0 as the limit.
    if (figure <= 0 || limit <= 0) {
        std::printf("  %-44s    n/a\n", label);
        return;
    }
    std::printf("  %-44s %9.2f x %s\n", label, figure / limit, limitName);
}

void PrintWindow(const WindowFigures& w) {
    std::printf("window (QPA %s, window %d x %d, cells %d x %d, grid viewport %d x %d)\n",
                qPrintable(w.platform), w.window.width(), w.window.height(), w.cell, w.cell,
                w.gridViewport.width(), w.gridViewport.height());
    std::printf("  files listed %d, pictures loaded %d, timeouts %d\n", w.files, w.loaded,
                w.timeouts);
    PrintSeconds("RefreshFolder returned", w.refreshReturned);
    PrintSeconds("first paint of the new folder's grid", w.firstPaint);
    PrintSeconds("first page (visible cells all drawn)", w.gridComplete);
    std::printf("    (%d visible cells with a file)\n", w.visibleFiles);
    PrintSeconds("longest wait of input during the load", w.inputLatencyMax);
    // gridPaints is a sum over the runs, so it is divided by the number of completed grids in
    // whole numbers: 12 paints over 5 runs print as 2. With no completed grid it prints 0.
    std::printf(
        "    (end of the grid viewport's paint event after which every visible cell\n"
        "     with a file had been drawn with its picture; %d paint(s) per run)\n",
        w.gridComplete.empty() ? 0 : w.gridPaints / static_cast<int>(w.gridComplete.size()));
    PrintSeconds("grid complete (every picture arrived)", w.allLoaded);
    PrintSeconds("bytes complete (within the budget)", w.bytesComplete);
    PrintMillis("folder change during a load", w.folderChange);
    PrintMillis("page repaint (median of repaints)", w.pageRepaint);
    std::printf("    (%d cells painted per repaint; thumbnails already scaled by earlier paints)\n",
                w.pageCells);
    PrintSeconds("show one picture (pixels not decoded yet)", w.show);
    PrintSeconds("next after a 1 s pause", w.next);
    std::printf(
        "    (end of Image1's paint event with the full pixels drawn; next picture's\n"
        "     full pixels already decoded before the click: %d of %zu)\n",
        w.nextReadyBeforeClick, w.show.size());
    std::printf("  %-44s %9.1f MB\n", "resident, empty folder shown", Megabytes(w.rssBeforeLoad));
    std::printf("  %-44s %9.1f MB\n", "resident, folder loaded", Megabytes(w.rssLoaded));
    std::printf("  %-44s %9.1f MB\n", "peak resident, folder loaded (VmHWM)",
                Megabytes(w.peakLoaded));
    // The peak only ever rises unless it is reset. Without the reset this figure may still be the
    // grid's, so the line says so.
    std::printf("  %-44s %9.1f MB%s\n", "peak resident, single picture view",
                Megabytes(w.peakSingle),
                w.peakReset ? "" : "  (peak could not be reset: includes the grid phase)");
}

}  // namespace

// Returns 2 for wrong arguments, 1 when the setup, the cache filling or a wait in the window
// failed, else 0. The order matters: environment first, then the application, the cache filling,
// the window's runs, and last the machine's limits, whose memory use would otherwise show in the
// window's figures.
int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: zorvi-bench FOLDER [--runs N] [--json]\n");
        return 2;
    }
    // The folder tree finds a folder by its canonical path ("..", links and relative names
    // resolved).
    std::string folder;
    // realpath allocates the result, so it is freed here. For a path that does not exist it
    // returns null; folder then stays empty and is refused below.
    if (char* real = ::realpath(argv[1], nullptr)) {
        folder = real;
        std::free(real);
    }
    int runs = 5;
    bool json = false;
    bool fill = false;
    CacheMode cache;
    for (int i = 2; i < argc; ++i) {
        // The value is not skipped but looked at again as an option in the next round, where "3"
        // matches nothing. Text that is no number becomes 0 in atoi and is raised to 1; the limits
        // below rely on at least one run.
        if (std::string(argv[i]) == "--runs" && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[i + 1]));
        if (std::string(argv[i]) == "--json") json = true;
        if (std::string(argv[i]) == "--thumbnail-cache" && i + 1 < argc) cache.name = argv[i + 1];
        // The first process of a warm measurement.
        if (std::string(argv[i]) == "--fill-thumbnail-cache") fill = true;
    }
    // A filling process is started without this option and passes with the default "cold". It
    // returns before the mode is used.
    if (cache.name != "cold" && cache.name != "warm" && cache.name != "off") {
        std::fprintf(stderr, "zorvi-bench: --thumbnail-cache takes cold, warm or off\n");
        return 2;
    }
    struct stat st {};
    if (folder.empty() || ::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        std::fprintf(stderr, "zorvi-bench: %s is not a folder\n", argv[1]);
        return 2;
    }

    // The settings and the folder the window leaves for between runs.
    QTemporaryDir temp;
    // temp is declared before app, so it is destroyed after it: the folder is still there while
    // the application shuts down.
    if (!temp.isValid() || !QDir(temp.path()).mkdir("config") ||
        !QDir(temp.path()).mkdir("empty")) {
        std::fprintf(stderr, "zorvi-bench: cannot make a temporary folder\n");
        return 1;
    }
    // The variables are set before TApplication is built, since Qt picks its platform at that
    // moment. The filling process inherits them, but replaces this one with a settings folder of
    // its own.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(temp.path() + "/config"));
    // The thumbnail cache is the bench's own, never the user's; a filling process is handed
    // the folder of the process that measures.
    if (!fill) qputenv("XDG_CACHE_HOME", QFile::encodeName(temp.path() + "/cache"));
    const std::string emptyFolder = QFile::encodeName(temp.path() + "/empty").toStdString();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");

    // Registers the compiled-in resources by hand, which Qt asks for when they are linked from a
    // static library.
    Q_INIT_RESOURCE(zorvi);
    TApplication app(argc, argv);
    app.Title = QStringLiteral("Zorvi");
    // Nobody is there to answer a box.
    SetMessageBoxHook([](const QString& text, const QString& caption, int) {
        // Goes to stderr, so that stdout carries the figures alone and the JSON object stays its
        // last line.
        std::fprintf(stderr, "zorvi-bench: message box %s: %s\n", qPrintable(caption),
                     qPrintable(text));
        return Mb::kIdOk;
    });

    // The filling process ends here, before anything is printed to stdout or measured.
    if (fill) return FillThumbnailCache(folder) ? 0 : 1;
    if (cache.name == "warm") {
        // Filling in a process of its own keeps the pictures it loads out of this process's
        // memory, which the resident and peak figures measure.
        QProcess first;
        first.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // Starts this same program again. The folder is already canonical, so it means the same to
        // the second process.
        first.start(QCoreApplication::applicationFilePath(),
                    {QFile::decodeName(QByteArray::fromStdString(folder)),
                     QStringLiteral("--fill-thumbnail-cache")});
        // -1 waits without a time limit, as a big folder may take long. A process that could not
        // be started also ends up here, as false.
        if (!first.waitForFinished(-1) || first.exitCode() != 0) {
            std::fprintf(stderr, "zorvi-bench: the process filling the thumbnail cache failed\n");
            return 1;
        }
    }

    const auto files = PictureFiles(folder);
    std::printf("folder %s: %zu files, %d run(s), %u cores\n", folder.c_str(), files.size(), runs,
                std::max(1u, std::thread::hardware_concurrency()));
    std::printf(
        "warm: the page cache (every file read once before the runs); nothing else is\n"
        "kept between runs: each run lists the folder and loads its pictures again\n");
    std::printf("thumbnail cache: %s\n", cache.name.c_str());
    std::printf("load average at the start: %s\n\n", LoadAverage().c_str());
    WarmPageCache(files);

    const WindowFigures window = MeasureWindow(folder, emptyFolder, runs, cache);
    PrintWindow(window);

    // The machine's limits hold every file in memory; their peak is their own. On a big folder
    // they are measured on an even sample of its files and scaled to the whole.
    ResetPeakResident();
    std::vector<std::string> sample = files;
    double scale = 1;
    // With up to 200 files all of them are measured and scale stays 1.
    if (files.size() > kSampleFiles) {
        sample.clear();
        // Multiplying before dividing spreads the picks evenly: 1000 files give the indices 0, 5,
        // 10 up to 995 and a scale of 5; 250 files give 0, 1, 2, 3, 5 and so on, and a scale of
        // 1.25.
        for (size_t k = 0; k < kSampleFiles; ++k)
            sample.push_back(files[k * files.size() / kSampleFiles]);
        scale = static_cast<double>(files.size()) / static_cast<double>(sample.size());
        std::printf(
            "\nmachine limits measured on a sample of %zu of the %zu files, scaled by %.1f\n",
            sample.size(), files.size(), scale);
    }
    std::vector<MachineLimits> all;
    for (int r = 0; r < runs; ++r) {
        MachineLimits l = MeasureMachineLimits(sample, Limits::kRenditionSide);
        // The times are scaled in place, so all the medians and ratios below speak of the whole
        // folder: 0.4 s for 200 of 1000 files becomes 2 s. A new time field in MachineLimits that
        // grows with the number of files belongs in this list too.
        for (double* field : {&l.readSeconds, &l.reducedOneThread, &l.reducedAllCores,
                              &l.fullOneThread, &l.fullAllCores, &l.bmpConvertOneThread,
                              &l.bmpReduceAllCores, &l.metafileRenditionAllCores})
            *field *= scale;
        l.totalBytes = static_cast<unsigned long long>(static_cast<double>(l.totalBytes) * scale);
        all.push_back(l);
    }
    // Takes a pointer to a member, so one function gives the median over the runs for whichever
    // field is asked for.
    auto med = [&](double MachineLimits::*field) {
        std::vector<double> v;
        for (const auto& l : all) v.push_back(l.*field);
        return Median(v);
    };
    // Used for what does not depend on the run: the bytes and the reduction of the decode. The
    // reference stays valid because nothing is added to all from here on.
    const MachineLimits& l0 = all.front();
    // Chooses both the limits printed and the one the grid is held against. Whatever is neither
    // "jpeg" nor "metafile" takes the BMP figures.
    const std::string kind = FolderKind(files);
    const bool jpeg = kind == "jpeg";
    std::printf("\nmachine limits (the bare libjpeg-turbo decode or a plain BMP conversion)\n");
    std::printf("  %-44s %9.1f MB\n", "bytes", static_cast<double>(l0.totalBytes) / 1e6);
    std::printf("  %-44s %9.4f s\n", "read files", med(&MachineLimits::readSeconds));
    if (jpeg) {
        char label[64];
        std::snprintf(label, sizeof label, "decode 1/%d, one thread", l0.scaleDenom);
        std::printf("  %-44s %9.4f s\n", label, med(&MachineLimits::reducedOneThread));
        std::snprintf(label, sizeof label, "decode 1/%d, all cores", l0.scaleDenom);
        std::printf("  %-44s %9.4f s\n", label, med(&MachineLimits::reducedAllCores));
        std::printf("  %-44s %9.4f s\n", "decode full, one thread",
                    med(&MachineLimits::fullOneThread));
        std::printf("  %-44s %9.4f s\n", "decode full, all cores",
                    med(&MachineLimits::fullAllCores));
    } else if (kind == "metafile") {
        std::printf("  %-44s %9.4f s\n", "metafile renditions drawn, all cores",
                    med(&MachineLimits::metafileRenditionAllCores));
    } else {
        std::printf("  %-44s %9.4f s\n", "BMP convert, one thread",
                    med(&MachineLimits::bmpConvertOneThread));
        std::printf("  %-44s %9.4f s\n", "BMP read into touched memory + reduce, all cores",
                    med(&MachineLimits::bmpReduceAllCores));
    }
    // The pictures the window showed, decoded alone: each show is compared with its own file.
    std::vector<double> oneMapped, oneFresh, showRatio, showFreshRatio, nextRatio;
    for (size_t i = 0; i < window.shownFiles.size() && i < window.show.size(); ++i) {
        const OneFile one = MeasureOneFile(window.shownFiles[i]);
        oneMapped.push_back(one.mapped);
        oneFresh.push_back(one.fresh);
        // Dividing show by show keeps pictures of different sizes apart: 0.3 s against 0.1 s gives
        // 3, whatever the next picture costs. A decode that gave no time is left out rather than
        // counted as zero.
        if (one.mapped > 0) showRatio.push_back(window.show[i] / one.mapped);
        if (one.fresh > 0) showFreshRatio.push_back(window.show[i] / one.fresh);
        if (one.mapped > 0 && i < window.next.size())
            nextRatio.push_back(window.next[i] / one.mapped);
    }
    PrintSeconds(jpeg ? "decode the shown pictures at full size" : "convert the shown pictures",
                 oneMapped);
    PrintSeconds("  the same into a fresh buffer", oneFresh);

    std::vector<double> one, allCores;
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    {
        std::vector<TPicture> pictures;
        for (int r = 0; r < runs; ++r) {
            // Both loads fill the same vector, one after the other, so the count below is that of
            // the last run on all cores. It counts within the sample, not the whole folder.
            one.push_back(LoadAll(sample, 1, pictures) * scale);
            allCores.push_back(LoadAll(sample, cores, pictures) * scale);
        }
        const size_t loaded = std::count_if(pictures.begin(), pictures.end(),
                                            [](const TPicture& p) { return !p.Empty(); });
        std::printf("  %-44s %zu of %zu\n", "our picture load: loaded", loaded, sample.size());
    }
    std::printf("  %-44s %9.4f s\n", "our picture load, one thread", Median(one));
    std::printf("  %-44s %9.4f s\n", "our picture load, all cores", Median(allCores));
    std::printf("  %-44s %9.1f MB\n", "peak resident of this part", Megabytes(PeakResidentBytes()));

    std::printf("\nratios (window figure / machine limit)\n");
    // The median time until the load ended, held against the limit for the same work on all cores.
    const double grid = Median(window.allLoaded);
    const double gridLimit = jpeg                 ? med(&MachineLimits::reducedAllCores)
                             : kind == "metafile" ? med(&MachineLimits::metafileRenditionAllCores)
                                                  : med(&MachineLimits::bmpReduceAllCores);
    PrintRatio("grid complete", grid, gridLimit,
               jpeg                 ? "all-core reduced decode sum"
               : kind == "metafile" ? "all-core rendition drawing"
                                    : "all-core read into touched memory + reduce");
    // The first page is held against its share of the limit. With 2 s for 1000 files and 40 of
    // them visible the share is 0.08 s, so a first page after 0.12 s prints 1.50. Without listed
    // files there is no share to compute.
    const double listed = static_cast<double>(window.files);
    if (listed > 0)
        PrintRatio("first page", Median(window.gridComplete),
                   gridLimit * window.visibleFiles / listed, "limit x visible files / files");
    // On a sampled folder the files' size is itself an estimate, the sample's bytes times scale.
    PrintRatio("peak resident, folder loaded", static_cast<double>(window.peakLoaded),
               static_cast<double>(l0.totalBytes), "files' size");
    // Medians of the per-run ratios, each show against its own picture's decode.
    PrintRatio("show one picture", Median(showRatio), 1.0, "its full decode");
    PrintRatio("  the same", Median(showFreshRatio), 1.0, "its full decode into a fresh buffer");
    PrintRatio("next after a pause", Median(nextRatio), 1.0, "a full decode of the picture shown");
    std::printf("  %-44s %9.2f ms (%d cells)\n", "page repaint", Median(window.pageRepaint) * 1e3,
                window.pageCells);
    std::printf("\nload average at the end: %s\n", LoadAverage().c_str());
    // Two kinds of value here are not medians: folder_change_s is the longest change, or 0 when
    // none was measured, and the counts and byte sizes are taken as they are. The arguments must
    // stay in the order of the keys, with types that fit their formats.
    if (json) {
        // One line, last: every figure in seconds or bytes, medians of the runs.
        std::printf(
            "{\"folder\": \"%s\", \"kind\": \"%s\", \"files\": %d, \"loaded\": %d, \"runs\": %d, "
            "\"first_paint_s\": %.6f, \"first_page_s\": %.6f, \"visible_files\": %d, "
            "\"grid_complete_s\": %.6f, \"grid_complete_limit_s\": %.6f, "
            "\"bytes_complete_s\": %.6f, \"folder_change_s\": %.6f, "
            "\"input_latency_max_s\": %.6f, \"repaint_s\": %.6f, \"show_s\": %.6f, "
            "\"show_limit_s\": %.6f, \"peak_rss_bytes\": %lld, \"files_bytes\": %llu, "
            "\"timeouts\": %d, \"thumbnail_cache\": \"%s\", \"load_average\": \"%s\"}\n",
            folder.c_str(), kind.c_str(), window.files, window.loaded, runs,
            Median(window.firstPaint), Median(window.gridComplete), window.visibleFiles, grid,
            gridLimit, Median(window.bytesComplete),
            window.folderChange.empty()
                ? 0.0
                : *std::max_element(window.folderChange.begin(), window.folderChange.end()),
            Median(window.inputLatencyMax), Median(window.pageRepaint), Median(window.show),
            Median(oneMapped), window.peakLoaded, l0.totalBytes, window.timeouts,
            cache.name.c_str(), LoadAverage().c_str());
    }
    // A timeout fails the process only after everything is printed, so a script sees the failure
    // and the figures can still be read.
    return window.timeouts > 0 ? 1 : 0;
}
