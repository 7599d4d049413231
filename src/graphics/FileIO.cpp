#include "FileIO.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "Exception.h"
#include "Limits.h"
#include "MappedFiles.h"

namespace {

std::string Reason(int err) { return std::strerror(err); }

QString Display(const std::string& path) {
    return QString::fromUtf8(path.data(), static_cast<qsizetype>(path.size()));
}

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
        if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return current;
        char buf[PATH_MAX];
        ssize_t n = ::readlink(current.c_str(), buf, sizeof buf);
        if (n <= 0 || static_cast<size_t>(n) >= sizeof buf) return current;
        std::string target(buf, static_cast<size_t>(n));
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

// Faulting a big buffer's pages in one call instead of one by one as they are first written
// takes about half the time on virtual machines, where a first touch of fresh memory is dear.
// Kernels before 5.14 refuse the advice; the pages are then faulted in as usual.
void PopulateForWriting(void* data, size_t size) {
#ifndef MADV_POPULATE_WRITE
    constexpr int MADV_POPULATE_WRITE = 23;
#endif
    constexpr size_t kWorthIt = size_t{64} << 10;
    if (size < kWorthIt) return;
    const long page = ::sysconf(_SC_PAGESIZE);
    if (page <= 0) return;
    const uintptr_t mask = static_cast<uintptr_t>(page) - 1;
    const uintptr_t begin = (reinterpret_cast<uintptr_t>(data) + mask) & ~mask;
    const uintptr_t end = (reinterpret_cast<uintptr_t>(data) + size) & ~mask;
    if (end > begin)
        (void)::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE);
}

namespace {

// Opens a regular file for reading, within the readers' size limit.
int OpenForReading(const std::string& path, struct stat& st) {
    // Non-blocking open: a fifo given by name must not hang the reader.
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (fd.get() < 0) throw EFOpenError(Display(path) + ": " + QString::fromStdString(Reason(errno)));
    if (::fstat(fd.get(), &st) != 0)
        throw EFOpenError(Display(path) + ": " + QString::fromStdString(Reason(errno)));
    if (!S_ISREG(st.st_mode)) throw EFOpenError(Display(path) + QStringLiteral(": not a file"));
    if (static_cast<uint64_t>(st.st_size) > Limits::kMaxFileSize)
        throw EFOpenError(Display(path) + QStringLiteral(": file too large"));
    return fd.release();
}

QByteArray ReadOpenFile(const std::string& path, int fd, size_t want) {
    QByteArray data;
    data.resize(static_cast<qsizetype>(want));
    PopulateForWriting(data.data(), want);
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
    return data;
}

// Local disk file systems, whose pages stay as long as the file does.
bool OnLocalDisk(int fd) {
    struct statfs fs;
    if (::fstatfs(fd, &fs) != 0) return false;
    switch (static_cast<unsigned long>(fs.f_type)) {
        case 0xEF53UL:      // ext2, ext3, ext4
        case 0x58465342UL:  // xfs
        case 0x9123683EUL:  // btrfs
        case 0xF2F52010UL:  // f2fs
        case 0x2FC12FC1UL:  // zfs
        case 0xCA451A4EUL:  // bcachefs
        case 0x01021994UL:  // tmpfs
        case 0x794C7630UL:  // overlayfs
            return true;
        default:
            return false;
    }
}

}  // namespace

QByteArray ReadFileBytes(const std::string& path) {
    struct stat st;
    Fd fd(OpenForReading(path, st));
    return ReadOpenFile(path, fd.get(), static_cast<size_t>(st.st_size));
}

FileBytes MapFileBytes(const std::string& path) {
    // Small files cost little to read and would only crowd the mappings.
    constexpr size_t kWorthMapping = size_t{64} << 10;
    struct stat st;
    Fd fd(OpenForReading(path, st));
    const size_t size = static_cast<size_t>(st.st_size);
    if (size >= kWorthMapping && OnLocalDisk(fd.get())) {
        const unsigned char* data = nullptr;
        if (auto keeper = MappedFiles::Map(fd.get(), size, &data))
            return {QByteArray::fromRawData(reinterpret_cast<const char*>(data),
                                            static_cast<qsizetype>(size)),
                    std::move(keeper)};
    }
    return {ReadOpenFile(path, fd.get(), size), nullptr};
}

void WriteFileAtomically(const std::string& path, const QByteArray& data) {
    const std::string target = ResolveTarget(path);
    const size_t slash = target.rfind('/');
    const std::string dir = slash == std::string::npos ? std::string(".") : target.substr(0, slash + 1);
    std::string tmpl = (slash == std::string::npos ? std::string() : dir) + ".zorvi-save-XXXXXX";
    std::string name = tmpl;
    Fd fd(::mkstemp(name.data()));
    if (fd.get() < 0)
        throw EFCreateError(Display(path) + ": " + QString::fromStdString(Reason(errno)));
    auto fail = [&](int err) {
        ::unlink(name.c_str());
        throw EFCreateError(Display(path) + ": " + QString::fromStdString(Reason(err)));
    };
    // Keep the permissions of the file that is replaced; a new file gets the usual ones.
    struct stat st;
    mode_t mode;
    if (::stat(target.c_str(), &st) == 0) {
        mode = st.st_mode & 07777;
    } else {
        mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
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
    if (::fsync(fd.get()) != 0) fail(errno);
    if (::close(fd.release()) != 0) fail(errno);
    if (::rename(name.c_str(), target.c_str()) != 0) fail(errno);
}

std::string LowerExtension(const std::string& path) {
    size_t slash = path.rfind('/');
    size_t start = slash == std::string::npos ? 0 : slash + 1;
    size_t dot = path.rfind('.');
    if (dot == std::string::npos || dot < start) return {};
    std::string ext = path.substr(dot + 1);
    for (char& c : ext)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return ext;
}
