/*
 * Loads whole files into byte arrays, replaces files in one step, and works on paths as plain
 * bytes. Both readers go through OpenForReading, which checks the file, and then ReadOpenFile,
 * which fills the buffer; the FileIdentity they hand out comes from the fstat made between the
 * two. Writing resolves links first, fills a temporary file beside the target, and renames it only
 * once its data is on disk. System call failures in reading and writing become exceptions carrying
 * the path and the system's reason, and Fd closes descriptors when one is thrown.
 */
#include "FileIO.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "Exception.h"
#include "Limits.h"

namespace {

std::string Reason(int err) {
    return std::strerror(err);
}

// For messages only: bytes that are not UTF-8 turn into replacement characters, so the result must
// not be used to open the file.
QString Display(const std::string& path) {
    return QString::fromUtf8(path.data(), static_cast<qsizetype>(path.size()));
}

// Owns one descriptor and closes it on scope exit, also when an exception passes. Copying is
// disabled because two owners would close the same number twice; a negative value means nothing is
// owned.
class Fd {
  public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    int release() {
        int fd = fd_;
        fd_ = -1;
        return fd;
    }

  private:
    int fd_;
};

// Follows links at the target so that the file they name is replaced, not the link.
std::string ResolveTarget(const std::string& path) {
    std::string current = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        // A path that does not exist ends the walk too, so a dangling link yields the name it
        // points to, and saving creates that file.
        if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return current;
        char buf[PATH_MAX];
        ssize_t n = ::readlink(current.c_str(), buf, sizeof buf);
        if (n <= 0 || static_cast<size_t>(n) >= sizeof buf) return current;
        std::string target(buf, static_cast<size_t>(n));
        // A relative link counts from the folder holding the link: "a/b" pointing to "../c" gives
        // "a/../c".
        if (target.front() != '/') {
            size_t slash = current.rfind('/');
            target = (slash == std::string::npos ? std::string() : current.substr(0, slash + 1)) +
                     target;
        }
        current = target;
    }
    throw EFCreateError(Display(path) + QStringLiteral(": too many levels of links"));
}

}  // namespace

namespace {

size_t ReadHugePageBytes() {
    size_t bytes = size_t{2} << 20;
    if (std::FILE* f = std::fopen("/sys/kernel/mm/transparent_hugepage/hpage_pmd_size", "re")) {
        unsigned long long value = 0;
        // AdviseHugePages rounds with bit masks, which works only for a power of two; any other
        // value leaves the 2 MiB default.
        if (std::fscanf(f, "%llu", &value) == 1 && value >= 4096 && (value & (value - 1)) == 0)
            bytes = static_cast<size_t>(value);
        std::fclose(f);
    }
    return bytes;
}

}  // namespace

size_t HugePageBytes() {
    // Read once, at the first call; later calls reuse the value.
    static const size_t bytes = ReadHugePageBytes();
    return bytes;
}

void AdviseHugePages(void* data, size_t size) {
    const uintptr_t hugePage = HugePageBytes();
    if (size < hugePage) return;
    const uintptr_t at = reinterpret_cast<uintptr_t>(data);
    // Start rounds up, end rounds down. With 2 MiB pages, 5 MiB starting 1 MiB past a boundary
    // runs from 1 to 6, so 2 to 6 is advised; 2 MiB starting there gives an empty range and no
    // call.
    const uintptr_t begin = (at + hugePage - 1) & ~(hugePage - 1);
    const uintptr_t end = (at + size) & ~(hugePage - 1);
    // Only whole huge pages inside the buffer: one reaching past it would make memory resident
    // that the buffer does not use.
    if (end > begin) (void)::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

namespace {

// Opens a regular file for reading, within the readers' size limit.
int OpenForReading(const std::string& path, struct stat& st) {
    // Non-blocking open: a fifo given by name must not hang the reader.
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (fd.get() < 0)
        throw EFOpenError(Display(path) + ": " + QString::fromStdString(Reason(errno)));
    // Asked of the descriptor, not the path, so the checks and the identity concern the very file
    // that will be read, even if the name is replaced meanwhile.
    if (::fstat(fd.get(), &st) != 0)
        throw EFOpenError(Display(path) + ": " + QString::fromStdString(Reason(errno)));
    if (!S_ISREG(st.st_mode)) throw EFOpenError(Display(path) + QStringLiteral(": not a file"));
    if (static_cast<uint64_t>(st.st_size) > Limits::kMaxFileSize)
        throw EFOpenError(Display(path) + QStringLiteral(": file too large"));
    return fd.release();
}

// Reads up to want bytes, looping because one read may return fewer. Bytes appended after the size
// was taken are left out, and a file that shrank gives a shorter array.
void ReadOpenFile(const std::string& path, int fd, size_t want, QByteArray& data) {
    data.resize(static_cast<qsizetype>(want));
    size_t done = 0;
    while (done < want) {
        ssize_t n = ::read(fd, data.data() + done, want - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw EFOpenError(Display(path) + ": " + QString::fromStdString(Reason(errno)));
        }
        if (n == 0) break;  // the file shrank while it was read
        done += static_cast<size_t>(n);
    }
    data.truncate(static_cast<qsizetype>(done));
}

}  // namespace

FileIdentity IdentityFrom(const struct stat& st) {
    FileIdentity id;
    id.device = st.st_dev;
    id.inode = st.st_ino;
    id.size = static_cast<int64_t>(st.st_size);
    // Seconds and nanoseconds join into one 64-bit count, so two saves within the same second can
    // still be told apart.
    id.mtimeNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
    id.ctimeNs = static_cast<int64_t>(st.st_ctim.tv_sec) * 1'000'000'000 + st.st_ctim.tv_nsec;
    return id;
}

namespace {

// The process's file creation mask, read without changing it: umask(0) and back would give
// files that other threads create meanwhile the wrong permissions. Linux 4.7 and later report
// it; before that, the usual 022 is taken.
mode_t CurrentUmask() {
    mode_t mask = 022;
    if (std::FILE* f = std::fopen("/proc/self/status", "re")) {
        char line[256];
        while (std::fgets(line, sizeof line, f)) {
            unsigned value = 0;
            // The blank in the format matches any white space, including the tab that follows the
            // label.
            if (std::sscanf(line, "Umask: %o", &value) == 1) {
                mask = static_cast<mode_t>(value & 0777);
                break;
            }
        }
        std::fclose(f);
    }
    return mask;
}

}  // namespace

QByteArray ReadFileBytes(const std::string& path, FileIdentity* identity) {
    struct stat st;
    Fd fd(OpenForReading(path, st));
    QByteArray data;
    data.resize(static_cast<qsizetype>(st.st_size));
    // The advice must come before the first write touches the pages. ReadOpenFile then resizes to
    // the same size, which keeps this buffer.
    AdviseHugePages(data.data(), static_cast<size_t>(data.size()));
    ReadOpenFile(path, fd.get(), static_cast<size_t>(st.st_size), data);
    if (identity) *identity = IdentityFrom(st);
    return data;
}

void ReadFileInto(const std::string& path, QByteArray& buffer, FileIdentity* identity) {
    struct stat st;
    Fd fd(OpenForReading(path, st));
    ReadOpenFile(path, fd.get(), static_cast<size_t>(st.st_size), buffer);
    if (identity) *identity = IdentityFrom(st);
}

FileIdentity IdentityOf(const std::string& path) {
    struct stat st;
    // Follows links as opening does, so the result compares with the identity a reader returned
    // for the same path.
    if (::stat(path.c_str(), &st) != 0) return {};
    return IdentityFrom(st);
}

void WriteFileAtomically(const std::string& path, const QByteArray& data) {
    const std::string target = ResolveTarget(path);
    const size_t slash = target.rfind('/');
    const std::string dir =
        slash == std::string::npos ? std::string(".") : target.substr(0, slash + 1);
    // The same folder keeps both names on one file system, which rename requires. Without a slash
    // the name stays relative, and "." serves only to open the folder later.
    std::string tmpl = (slash == std::string::npos ? std::string() : dir) + ".zorvi-save-XXXXXX";
    std::string name = tmpl;
    Fd fd(::mkstemp(name.data()));
    if (fd.get() < 0)
        throw EFCreateError(Display(path) + ": " + QString::fromStdString(Reason(errno)));
    // Takes the error by value because unlink may overwrite errno. It always throws, so no step
    // after a failed one runs.
    auto fail = [&](int err) {
        ::unlink(name.c_str());
        throw EFCreateError(Display(path) + ": " + QString::fromStdString(Reason(err)));
    };
    // Keep the permissions of the file that is replaced; a new file gets the usual ones.
    struct stat st;
    // mkstemp creates the file for its owner alone, so the mode has to be set explicitly.
    mode_t mode;
    if (::stat(target.c_str(), &st) == 0) {
        mode = st.st_mode & 07777;
    } else {
        // fchmod ignores the creation mask, so it is applied here: 0666 with mask 022 gives 0644.
        mode = 0666 & ~CurrentUmask();
    }
    (void)::fchmod(fd.get(), mode);
    size_t done = 0;
    const size_t want = static_cast<size_t>(data.size());
    while (done < want) {
        ssize_t n = ::write(fd.get(), data.constData() + done, want - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            fail(errno);
        }
        done += static_cast<size_t>(n);
    }
    // The data must reach the disk before the rename, or a crash could leave the target's name on
    // incomplete contents.
    if (::fsync(fd.get()) != 0) fail(errno);
    // Closing can still report a write error, so it is checked before the old file is replaced.
    // release keeps the destructor from closing the number again.
    if (::close(fd.release()) != 0) fail(errno);
    if (::rename(name.c_str(), target.c_str()) != 0) fail(errno);
    // The rename lives in the folder: until the folder reaches the disk, a crash can leave
    // the old file, or none. File systems that cannot sync a folder say so with EINVAL.
    Fd folder(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() >= 0 && ::fsync(folder.get()) != 0 && errno != EINVAL && errno != EROFS)
        throw EFCreateError(Display(path) + ": " + QString::fromStdString(Reason(errno)));
}

std::string LowerExtension(const std::string& path) {
    size_t slash = path.rfind('/');
    size_t start = slash == std::string::npos ? 0 : slash + 1;
    size_t dot = path.rfind('.');
    // A dot in a folder name does not count: "a.d/file" has no extension, while "x.tar.GZ" gives
    // "gz" and ".png" gives "png".
    if (dot == std::string::npos || dot < start) return {};
    std::string ext = path.substr(dot + 1);
    for (char& c : ext)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return ext;
}

std::string WorkingFolder() {
    std::vector<char> buffer(4096);
    while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
        // Only a buffer that is too small is worth another try; doubling from 4096 ends with an
        // attempt at 2 MiB.
        if (errno != ERANGE || buffer.size() > (1u << 20)) return "/";
        buffer.resize(buffer.size() * 2);
    }
    return buffer.data();
}

std::string AbsolutePath(const std::string& path) {
    const std::string absolute =
        !path.empty() && path.front() == '/' ? path : WorkingFolder() + "/" + path;
    std::vector<std::string> parts;
    size_t start = 0;
    // The end position is included so that the last part is handled like the others.
    // "/a/./b//../c" collects a and b, drops b at "..", then adds c, giving "/a/c". A ".." at the
    // root is ignored, and an empty path gives the working folder.
    while (start <= absolute.size()) {
        size_t end = absolute.find('/', start);
        if (end == std::string::npos) end = absolute.size();
        const std::string part = absolute.substr(start, end - start);
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = end + 1;
    }
    std::string result;
    for (const std::string& part : parts) result += "/" + part;
    return result.empty() ? "/" : result;
}
