// Measures Zorvi on a folder of pictures and, in the same run, what the machine itself can do on
// the same files, so that every figure is also a ratio.
//
//   zorvi-bench FOLDER [--runs N]
#include <dirent.h>
#include <sys/resource.h>

#include <QApplication>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "MachineLimits.h"
#include "graphics/Limits.h"
#include "graphics/TPicture.h"

namespace {

std::vector<std::string> PictureFiles(const std::string& folder) {
    std::vector<std::string> files;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (dirent* e = ::readdir(dir)) {
            std::string name = e->d_name;
            if (name.size() > 4 && name[0] != '.') files.push_back(folder + "/" + name);
        }
        ::closedir(dir);
    }
    std::sort(files.begin(), files.end());
    return files;
}

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Loads every file into a picture on `threads` threads, as the program's folder load does.
double LoadAll(const std::vector<std::string>& files, unsigned threads,
               std::vector<TPicture>& pictures) {
    pictures.assign(files.size(), TPicture());
    std::atomic<size_t> next{0};
    const auto start = Clock::now();
    std::vector<std::thread> pool;
    for (unsigned t = 0; t < threads; ++t)
        pool.emplace_back([&] {
            for (size_t i; (i = next++) < files.size();) {
                try {
                    pictures[i].LoadFromFile(files[i]);
                } catch (const std::exception&) {
                }
            }
        });
    for (auto& th : pool) th.join();
    return Seconds(start);
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: zorvi-bench FOLDER [--runs N]\n");
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const std::string folder = argv[1];
    int runs = 5;
    for (int i = 2; i + 1 < argc; ++i)
        if (std::string(argv[i]) == "--runs") runs = std::max(1, std::atoi(argv[i + 1]));

    const auto files = PictureFiles(folder);
    std::printf("folder %s: %zu files\n", folder.c_str(), files.size());

    std::vector<MachineLimits> all;
    for (int r = 0; r < runs; ++r)
        all.push_back(MeasureMachineLimits(files, Limits::kRenditionSide));
    auto med = [&](double MachineLimits::*field) {
        std::vector<double> v;
        for (const auto& l : all) v.push_back(l.*field);
        return Median(v);
    };
    const MachineLimits& l0 = all.front();
    std::printf("bytes                     %.1f MB\n", l0.totalBytes / 1e6);
    std::printf("read files                %.3f s\n", med(&MachineLimits::readSeconds));
    if (med(&MachineLimits::reducedOneThread) > 0) {
        std::printf("decode 1/%d, one thread    %.3f s\n", l0.scaleDenom,
                    med(&MachineLimits::reducedOneThread));
        std::printf("decode 1/%d, all cores     %.3f s\n", l0.scaleDenom,
                    med(&MachineLimits::reducedAllCores));
        std::printf("decode full, one thread   %.3f s\n", med(&MachineLimits::fullOneThread));
        std::printf("decode full, all cores    %.3f s\n", med(&MachineLimits::fullAllCores));
    } else {
        std::printf("BMP read+convert, 1 thr.  %.3f s\n", med(&MachineLimits::bmpConvertOneThread));
    }
    std::vector<double> one, allCores;
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    std::vector<TPicture> pictures;
    for (int r = 0; r < runs; ++r) {
        one.push_back(LoadAll(files, 1, pictures));
        allCores.push_back(LoadAll(files, cores, pictures));
    }
    const size_t loaded = std::count_if(pictures.begin(), pictures.end(),
                                        [](const TPicture& p) { return !p.Empty(); });
    std::printf("pictures loaded           %zu of %zu\n", loaded, files.size());
    std::printf("picture load, one thread  %.3f s\n", Median(one));
    std::printf("picture load, all cores   %.3f s\n", Median(allCores));

    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("peak resident memory      %.1f MB\n", usage.ru_maxrss / 1024.0);
    return 0;
}
