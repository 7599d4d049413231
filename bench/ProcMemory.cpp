/*
 * Reads the process's memory counters from procfs, scanning the status file anew on each call.
 */
#include "ProcMemory.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

namespace {

long long StatusField(const char* name) {
    std::ifstream in("/proc/self/status");
    const size_t length = std::strlen(name);
    // Requiring the colon keeps a longer field name with the same beginning from matching.
    for (std::string line; std::getline(in, line);)
        if (line.compare(0, length, name) == 0 && line.size() > length && line[length] == ':')
            return std::stoll(line.substr(length + 1)) * 1024;  // the kernel counts in kB
    return 0;
}

}  // namespace

long long ResidentBytes() {
    return StatusField("VmRSS");
}

long long PeakResidentBytes() {
    return StatusField("VmHWM");
}

bool ResetPeakResident() {
    std::FILE* f = std::fopen("/proc/self/clear_refs", "w");
    if (!f) return false;
    const bool written = std::fputs("5", f) >= 0;
    // The text is buffered, so a refusal by the kernel may show only at fclose.
    return std::fclose(f) == 0 && written;
}
