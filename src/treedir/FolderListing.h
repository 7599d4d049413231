#pragma once

#include <dirent.h>

#include <string>

// The subfolders of one folder, in the order the file system delivers them: entries that are
// folders or links to folders, without "." and "..". Names are the bytes the kernel gave.
class FolderListing {
  public:
    explicit FolderListing(const std::string& folder);
    ~FolderListing();
    FolderListing(const FolderListing&) = delete;
    FolderListing& operator=(const FolderListing&) = delete;

    // False when the folder cannot be listed.
    bool IsOpen() const { return dir != nullptr; }
    // The next subfolder's name; false when the entries run out.
    bool Next(std::string& name);

  private:
    bool IsFolder(const dirent& entry) const;

    std::string folder;
    DIR* dir = nullptr;
};
