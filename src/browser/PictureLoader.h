#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "graphics/TPicture.h"

// How a folder's pictures are loaded: on worker threads while the calling thread waits without
// running its event loop, so that the load still ends before the next event is handled.
struct LoadSettings {
    // Worker threads for one load; 0 takes one per core. Tests and measurements force one.
    static inline int threads = 0;
    // How long a load runs before its progress is reported, in milliseconds.
    static inline int progressDelayMs = 300;
    // How often the waiting thread wakes to report progress once it reports, in milliseconds.
    static inline int progressTickMs = 50;
};

// Loads paths[i] into pictures[i] on LoadSettings::threads threads; pictures is resized to the
// paths' count first. An empty path or a file that fails to load leaves its position empty.
// Running out of memory ends the load: pictures is then cut at the first file that ran out, as
// if the files from there on had never been reached. Once the load has run progressDelayMs,
// progress(done, total) is called on the calling thread every tick and once more at the end.
void LoadPictureFiles(const std::vector<std::string>& paths,
                      std::vector<std::unique_ptr<TPicture>>& pictures,
                      const std::function<void(size_t done, size_t total)>& progress);

// The worker threads a load of count files takes.
unsigned LoadThreadCount(size_t count);
