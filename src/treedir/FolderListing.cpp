/*
 * Reads a directory as a stream, one subfolder per call, so a caller that needs only the first can
 * stop early.
 */
#include "FolderListing.h"

#include <sys/stat.h>

#include <cstring>

// An empty name opens nothing, which keeps IsFolder's folder.back() from ever seeing an empty
// string.
FolderListing::FolderListing(const std::string& folder)
    : folder(folder), dir(folder.empty() ? nullptr : ::opendir(folder.c_str())) {}

FolderListing::~FolderListing() {
    if (dir) ::closedir(dir);
}

bool FolderListing::Next(std::string& name) {
    if (!dir) return false;
    // A read error ends the listing like its last entry.
    while (const dirent* entry = ::readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
        if (!IsFolder(*entry)) continue;
        name = entry->d_name;
        return true;
    }
    return false;
}

bool FolderListing::IsFolder(const dirent& entry) const {
    if (entry.d_type == DT_DIR) return true;
    // Some file systems leave the type unknown; only those entries and links cost a stat.
    if (entry.d_type != DT_LNK && entry.d_type != DT_UNKNOWN) return false;
    // A link counts by what it points to.
    const std::string path =
        folder.back() == '/' ? folder + entry.d_name : folder + "/" + entry.d_name;
    struct stat info {};
    // A dangling link fails here and is left out.
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}
