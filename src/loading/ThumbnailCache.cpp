#include "ThumbnailCache.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <vector>

#include "graphics/FileIO.h"
#include "graphics/Limits.h"
#include "graphics/thumbnails/ThumbnailPng.h"

namespace {

struct Flavour {
    const char* folder;
    int side;
};
constexpr Flavour kFlavours[] = {
    {"normal", 128}, {"large", 256}, {"x-large", 512}, {"xx-large", 1024}};
// The sizes written: the two that every reader of the cache knows. The pictures' own renditions
// are no bigger.
constexpr int kWrittenFlavours = 2;

std::string FailureFolder() {
    return std::string("zorvi-") + ZORVI_PROGRAM_VERSION;
}

bool KeptInUri(unsigned char c) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
    for (const char* kept = "-_.!~*'()/$&+,:=@"; *kept; ++kept)
        if (c == static_cast<unsigned char>(*kept)) return true;
    return false;
}

std::optional<int64_t> ParseInteger(const std::optional<std::string>& text) {
    if (!text || text->empty()) return std::nullopt;
    int64_t value = 0;
    const char* end = text->data() + text->size();
    const auto [ptr, ec] = std::from_chars(text->data(), end, value);
    if (ec != std::errc() || ptr != end) return std::nullopt;
    return value;
}

// Makes the folders of path that are missing, each readable by its owner alone.
bool MakeFolders(const std::string& path) {
    for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const std::string prefix = path.substr(0, slash);
        if (::mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST) return false;
        if (slash == std::string::npos) break;
    }
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Writes an entry so that no reader ever sees it half written: a temporary file beside it, for
// its owner alone, then renamed over it. Thumbnails can be made again, so there is no fsync.
bool WriteEntry(const std::string& folder, const std::string& path, const QByteArray& data) {
    if (data.isEmpty() || !MakeFolders(folder)) return false;
    std::string temporary = folder + "/.zorvi-XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = ::fchmod(fd, 0600) == 0;
    for (qsizetype done = 0; ok && done < data.size();) {
        const ssize_t n =
            ::write(fd, data.constData() + done, static_cast<size_t>(data.size() - done));
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0;
        if (ok) done += n;
    }
    ok = ::close(fd) == 0 && ok;
    ok = ok && ::rename(temporary.c_str(), path.c_str()) == 0;
    if (!ok) ::unlink(temporary.c_str());
    return ok;
}

// An entry's bytes: a regular file no bigger than any entry may be.
std::optional<QByteArray> ReadEntryBytes(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return std::nullopt;
    struct stat st;
    QByteArray data;
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
              static_cast<uint64_t>(st.st_size) <= Limits::kMaxThumbnailFileSize;
    if (ok) data.resize(static_cast<qsizetype>(st.st_size));
    for (qsizetype done = 0; ok && done < data.size();) {
        const ssize_t n = ::read(fd, data.data() + done, static_cast<size_t>(data.size() - done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // Cut short while it was read: what there is goes to the PNG reader, which checks it.
            ok = n == 0;
            data.truncate(done);
            break;
        }
        done += n;
    }
    ::close(fd);
    if (!ok) return std::nullopt;
    return data;
}

// Marks an entry of this program's that shows a photo upright, as its EXIF orientation says.
const char* const kUprightKey = "Zorvi::Upright";

// The entry at path when it stands for source, whose URI is uri, as the file is now.
std::optional<ThumbnailPng> ReadValidEntry(const std::string& path, const std::string& uri,
                                           const ThumbnailCache::Source& source, int maxSide) {
    const std::optional<QByteArray> bytes = ReadEntryBytes(path);
    if (!bytes) return std::nullopt;
    std::optional<ThumbnailPng> png = ReadThumbnailPng(*bytes, maxSide);
    if (!png || png->Text("Thumb::URI") != uri) return std::nullopt;
    if (ParseInteger(png->Text("Thumb::MTime")) != source.mtime) return std::nullopt;
    // The size is optional in an entry; when both sides know it, it catches a file rewritten
    // within the same second.
    const std::optional<int64_t> size = ParseInteger(png->Text("Thumb::Size"));
    if (source.size >= 0 && size && *size != source.size) return std::nullopt;
    // This program's entries of photos from before it turned them upright show them as stored.
    const std::optional<std::string> software = png->Text("Software");
    const std::string extension = LowerExtension(source.path);
    if ((extension == "jpg" || extension == "jpeg") && software &&
        software->rfind("Zorvi ", 0) == 0 && png->Text(kUprightKey) != "1")
        return std::nullopt;
    return png;
}

PngText EntryText(const std::string& uri, const ThumbnailCache::Source& source) {
    PngText text{{"Thumb::URI", uri}, {"Thumb::MTime", std::to_string(source.mtime)}};
    if (source.size >= 0) text.emplace_back("Thumb::Size", std::to_string(source.size));
    text.emplace_back("Software", std::string("Zorvi ") + ZORVI_PROGRAM_VERSION);
    text.emplace_back(kUprightKey, "1");
    return text;
}

}  // namespace

ThumbnailCache::ThumbnailCache(std::string root)
    : root_(root.empty() ? DefaultRoot() : std::move(root)) {}

std::string ThumbnailCache::DefaultRoot() {
    const char* cache = std::getenv("XDG_CACHE_HOME");
    if (cache && cache[0] == '/') return std::string(cache) + "/thumbnails";
    const char* home = std::getenv("HOME");
    return std::string(home && home[0] == '/' ? home : "") + "/.cache/thumbnails";
}

ThumbnailCache& ThumbnailCache::Instance() {
    static ThumbnailCache cache;
    return cache;
}

std::string ThumbnailCache::FileUri(const std::string& path) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string uri = "file://";
    for (const char ch : AbsolutePath(path)) {
        const auto c = static_cast<unsigned char>(ch);
        if (KeptInUri(c)) {
            uri += ch;
        } else {
            uri += '%';
            uri += kHex[c >> 4];
            uri += kHex[c & 15];
        }
    }
    return uri;
}

std::string ThumbnailCache::EntryName(const std::string& uri) {
    const QByteArray md5 = QCryptographicHash::hash(
        QByteArray(uri.data(), static_cast<qsizetype>(uri.size())), QCryptographicHash::Md5);
    return md5.toHex().toStdString() + ".png";
}

std::string ThumbnailCache::EntryPath(const std::string& folder, const std::string& uri) const {
    return root_ + "/" + folder + "/" + EntryName(uri);
}

std::string ThumbnailCache::FailurePath(const std::string& uri) const {
    return EntryPath("fail/" + FailureFolder(), uri);
}

std::optional<ThumbnailCache::Thumbnail> ThumbnailCache::Lookup(const Source& source,
                                                                int wantedSide,
                                                                int mostSide) const {
    if (!Enabled()) return std::nullopt;
    const std::string uri = FileUri(source.path);
    // The same name in every size's folder.
    const std::string name = EntryName(uri);
    for (const Flavour& flavour : kFlavours) {
        if (flavour.side < wantedSide) continue;
        if (flavour.side > mostSide) break;
        const auto entry =
            ReadValidEntry(root_ + "/" + flavour.folder + "/" + name, uri, source, flavour.side);
        if (!entry) continue;
        const auto width = ParseInteger(entry->Text("Thumb::Image::Width"));
        const auto height = ParseInteger(entry->Text("Thumb::Image::Height"));
        QSize original;
        if (width > 0 && height > 0 && *width <= Limits::kMaxSide && *height <= Limits::kMaxSide)
            original = QSize(static_cast<int>(*width), static_cast<int>(*height));
        // A photo's entry shows it upright; a program that gives the size as stored gives it
        // turned against the picture. Scaled with its proportions kept, an entry is never
        // portrait where its picture is landscape, nor the other way round.
        const QSize shown = entry->image.size();
        if ((shown.width() > shown.height() && original.width() < original.height()) ||
            (shown.width() < shown.height() && original.width() > original.height()))
            original.transpose();
        return Thumbnail{entry->image.convertToFormat(QImage::Format_ARGB32_Premultiplied),
                         original};
    }
    return std::nullopt;
}

bool ThumbnailCache::Store(const Source& source, const QImage& image, QSize originalSize) {
    if (!Enabled() || image.isNull()) return false;
    const std::string uri = FileUri(source.path);
    PngText text = EntryText(uri, source);
    if (originalSize.isValid() && !originalSize.isEmpty()) {
        text.emplace_back("Thumb::Image::Width", std::to_string(originalSize.width()));
        text.emplace_back("Thumb::Image::Height", std::to_string(originalSize.height()));
    }
    const int longest = std::max(image.width(), image.height());
    bool stored = false;
    for (int i = 0; i < kWrittenFlavours; ++i) {
        const Flavour& flavour = kFlavours[i];
        QImage entry;
        if (longest > flavour.side) {
            const QSize size = image.size()
                                   .scaled(flavour.side, flavour.side, Qt::KeepAspectRatio)
                                   .expandedTo(QSize(1, 1));
            entry = image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        } else if (longest == flavour.side || image.size() == originalSize)
            entry = image;
        else
            continue;
        const std::string folder = root_ + "/" + flavour.folder;
        stored |= WriteEntry(folder, folder + "/" + EntryName(uri), WriteThumbnailPng(entry, text));
    }
    return stored;
}

bool ThumbnailCache::StoreFailure(const Source& source) {
    if (!Enabled()) return false;
    const std::string uri = FileUri(source.path);
    QImage empty(1, 1, QImage::Format_ARGB32);
    empty.fill(Qt::transparent);
    const std::string folder = root_ + "/fail/" + FailureFolder();
    return WriteEntry(folder, folder + "/" + EntryName(uri),
                      WriteThumbnailPng(empty, EntryText(uri, source)));
}

bool ThumbnailCache::IsKnownFailure(const Source& source) const {
    if (!Enabled()) return false;
    const std::string uri = FileUri(source.path);
    return ReadValidEntry(FailurePath(uri), uri, source, Limits::kMaxThumbnailSide).has_value();
}
