#pragma once

#include <QImage>
#include <QSize>
#include <atomic>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

// The desktop's shared thumbnail cache (the freedesktop Thumbnail Managing Standard): one PNG per
// picture file, named by the MD5 of the file's URI, in a folder per size (normal 128 px, large
// 256 px, x-large 512 px, xx-large 1024 px on the longest side), tagged with the file's URI and
// modification time so that an entry made for an older version of the file is not used. Files
// that cannot be read get an entry under fail/ so that they are not tried again until they change.
// File managers and other viewers read and write the same entries.
//
// Paths are bytes and are never decoded. Every entry is outside input: a broken or foreign PNG is
// refused without a word. All members may be called from several threads at once.
class ThumbnailCache {
  public:
    // The picture file an entry stands for.
    struct Source {
        // Its path; a relative path is taken from the working folder.
        std::string path;
        // Its modification time in whole seconds (st_mtime).
        int64_t mtime = 0;
        // Its size in bytes, checked against the entry's Thumb::Size when both are known; -1 when
        // the caller does not know it.
        int64_t size = -1;
    };

    // An entry found: the thumbnail, and the picture's own size when the entry gives it
    // (Thumb::Image::Width and Height; invalid otherwise).
    struct Thumbnail {
        QImage image;
        QSize originalSize;
    };

    // A cache under root (bytes); an empty root takes the standard one, DefaultRoot().
    explicit ThumbnailCache(std::string root = {});

    // $XDG_CACHE_HOME/thumbnails, or ~/.cache/thumbnails when that is unset or not absolute.
    static std::string DefaultRoot();
    // The cache the program uses, under the default root.
    static ThumbnailCache& Instance();

    // A switched-off cache finds nothing and writes nothing, not even its folders.
    void SetEnabled(bool on) { enabled_.store(on, std::memory_order_relaxed); }
    bool Enabled() const { return enabled_.load(std::memory_order_relaxed); }
    const std::string& Root() const { return root_; }

    // The entry for source whose longest side serves wantedSide pixels: from the smallest size
    // folder that reaches it, larger ones after. None when no entry there is valid for the file
    // as it is now (missing, made for another URI, modification time or size, or not a readable
    // PNG). The image is ARGB32 premultiplied, not larger than its folder's size. Folders
    // beyond mostSide pixels are not looked in.
    std::optional<Thumbnail> Lookup(const Source& source, int wantedSide,
                                    int mostSide = std::numeric_limits<int>::max()) const;

    // Writes the normal and large entries for source from image, the picture drawn with its
    // longest side at least as long as the entry's, or drawn whole (image's size is
    // originalSize): pictures are never enlarged, so a small picture's entries are the picture
    // itself. A size that image cannot fill without enlarging is left out. Returns whether at
    // least one entry was written; a failure to write is silent otherwise.
    bool Store(const Source& source, const QImage& image, QSize originalSize);

    // Marks source as a file that this program cannot read, until it changes.
    bool StoreFailure(const Source& source);
    // Whether a failure entry of this program stands for source as it is now.
    bool IsKnownFailure(const Source& source) const;

    // The canonical URI of path: "file://" and the absolute path with "." and ".." resolved,
    // every byte outside the unreserved and path characters percent-encoded in upper case hex.
    static std::string FileUri(const std::string& path);
    // The entry's file name: the MD5 of uri in lower case hex, then ".png".
    static std::string EntryName(const std::string& uri);
    // Where the entry of uri lies in the folder of the given size ("normal", "large", ...).
    std::string EntryPath(const std::string& folder, const std::string& uri) const;
    // Where the failure entry of uri lies.
    std::string FailurePath(const std::string& uri) const;

  private:
    std::string root_;
    std::atomic<bool> enabled_{true};
};
