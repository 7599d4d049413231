#include "FileIO.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "Background.h"
#include "Exception.h"
#include "GraphicsLog.h"
#include "Limits.h"

namespace {

std::string Reason(int err) {
    return std::strerror(err);
}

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

namespace {

size_t ReadHugePageBytes() {
    size_t bytes = size_t{2} << 20;
    if (std::FILE* f = std::fopen("/sys/kernel/mm/transparent_hugepage/hpage_pmd_size", "re")) {
        unsigned long long value = 0;
        if (std::fscanf(f, "%llu", &value) == 1 && value >= 4096 && (value & (value - 1)) == 0)
            bytes = static_cast<size_t>(value);
        std::fclose(f);
    }
    return bytes;
}

}  // namespace

size_t HugePageBytes() {
    static const size_t bytes = ReadHugePageBytes();
    return bytes;
}

FreshPageChooser& FreshPageChooser::Instance() {
    static FreshPageChooser chooser;
    return chooser;
}

bool FreshPageChooser::ChooseHuge() {
    const std::lock_guard lock(mutex_);
    if (nsPerByte_[1] < 0) return true;
    if (nsPerByte_[0] < 0) return false;
    const bool preferHuge = nsPerByte_[1] < nsPerByte_[0];
    return ++choices_ % kTrialEvery == 0 ? !preferHuge : preferHuge;
}

bool FreshPageChooser::PreferHuge() const {
    const std::lock_guard lock(mutex_);
    return nsPerByte_[1] < 0 || nsPerByte_[0] < 0 || nsPerByte_[1] < nsPerByte_[0];
}

void FreshPageChooser::Report(bool huge, size_t bytes, double seconds) {
    if (bytes == 0 || !(seconds >= 0)) return;
    const double sample = seconds * 1e9 / static_cast<double>(bytes);
    const std::lock_guard lock(mutex_);
    const bool before = nsPerByte_[1] < nsPerByte_[0];
    double& mean = nsPerByte_[huge ? 1 : 0];
    // A moving mean: one slow read (a file not in the page cache) does not decide alone.
    mean = mean < 0 ? sample : 0.7 * mean + 0.3 * sample;
    const bool after = nsPerByte_[1] < nsPerByte_[0];
    if (nsPerByte_[0] >= 0 && nsPerByte_[1] >= 0 && (before != after || mean == sample))
        qCInfo(lcGraphics, "fresh memory: %s pages preferred (%.2f ns a byte in huge pages, "
                           "%.2f in small ones)",
               after ? "huge" : "small", nsPerByte_[1], nsPerByte_[0]);
}

// Kernels before 5.14 refuse to fault pages in one call, and the pages fault as usual.
void AdviseFreshMemory(void* data, size_t size, bool huge) {
#ifndef MADV_POPULATE_WRITE
    constexpr int MADV_POPULATE_WRITE = 23;
#endif
    constexpr size_t kWorthIt = size_t{64} << 10;
    if (size < kWorthIt) return;
    const long page = ::sysconf(_SC_PAGESIZE);
    if (page <= 0) return;
    const uintptr_t at = reinterpret_cast<uintptr_t>(data);
    if (huge) {
        const uintptr_t hugePage = HugePageBytes();
        const uintptr_t hugeBegin = (at + hugePage - 1) & ~(hugePage - 1);
        const uintptr_t hugeEnd = (at + size) & ~(hugePage - 1);
        // Only whole huge pages inside the buffer: one that reached past it would make memory
        // resident that the buffer does not use.
        if (hugeEnd > hugeBegin &&
            ::madvise(reinterpret_cast<void*>(hugeBegin), hugeEnd - hugeBegin, MADV_HUGEPAGE) ==
                0 &&
            hugeEnd - hugeBegin == size)
            return;
    }
    const uintptr_t mask = static_cast<uintptr_t>(page) - 1;
    const uintptr_t begin = (at + mask) & ~mask;
    const uintptr_t end = (at + size) & ~mask;
    // In steps, so that background work told to stop stops here too: faulting 48 MB can take
    // longer than decoding into it.
    constexpr uintptr_t kStep = uintptr_t{4} << 20;
    for (uintptr_t from = begin; from < end && !Background::StopRequested(); from += kStep)
        (void)::madvise(reinterpret_cast<void*>(from), std::min(kStep, end - from),
                        MADV_POPULATE_WRITE);
}

namespace {

// Opens a regular file for reading, within the readers' size limit.
int OpenForReading(const std::string& path, struct stat& st) {
    // Non-blocking open: a fifo given by name must not hang the reader.
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (fd.get() < 0)
        throw EFOpenError(Display(path) + ": " + QString::fromStdString(Reason(errno)));
    if (::fstat(fd.get(), &st) != 0)
        throw EFOpenError(Display(path) + ": " + QString::fromStdString(Reason(errno)));
    if (!S_ISREG(st.st_mode)) throw EFOpenError(Display(path) + QStringLiteral(": not a file"));
    if (static_cast<uint64_t>(st.st_size) > Limits::kMaxFileSize)
        throw EFOpenError(Display(path) + QStringLiteral(": file too large"));
    return fd.release();
}

// A buffer of size bytes for a file's contents. One in huge pages starts on a huge page
// boundary, so that its whole huge pages can be had (AdviseFreshMemory); the room before the
// boundary is given back to the array without a copy (erasing at the front moves its start).
QByteArray NewFileBuffer(size_t size, bool huge) {
    QByteArray data;
    const size_t hugePage = HugePageBytes();
    if (!huge || size < hugePage ||
        size > static_cast<size_t>(std::numeric_limits<qsizetype>::max()) - hugePage) {
        data.resize(static_cast<qsizetype>(size));
        AdviseFreshMemory(data.data(), size, false);
        return data;
    }
    data.resize(static_cast<qsizetype>(size + hugePage - 1));
    const uintptr_t at = reinterpret_cast<uintptr_t>(data.constData());
    const size_t skip = static_cast<size_t>(((at + hugePage - 1) & ~(uintptr_t{hugePage} - 1)) - at);
    if (skip) data.remove(0, static_cast<qsizetype>(skip));
    data.truncate(static_cast<qsizetype>(size));
    AdviseFreshMemory(data.data(), size, true);
    return data;
}

QByteArray ReadOpenFile(const std::string& path, int fd, size_t want) {
    // Only a buffer with a whole huge page in it has a choice of pages.
    const bool choice = want >= HugePageBytes();
    const bool huge = choice && FreshPageChooser::Instance().ChooseHuge();
    const auto start = std::chrono::steady_clock::now();
    QByteArray data = NewFileBuffer(want, huge);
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
    if (choice)
        FreshPageChooser::Instance().Report(
            huge, want,
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    return data;
}

}  // namespace

FileIdentity IdentityFrom(const struct stat& st) {
    FileIdentity id;
    id.device = st.st_dev;
    id.inode = st.st_ino;
    id.size = static_cast<int64_t>(st.st_size);
    id.mtimeNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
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
    QByteArray data = ReadOpenFile(path, fd.get(), static_cast<size_t>(st.st_size));
    if (identity) *identity = IdentityFrom(st);
    return data;
}

FileIdentity IdentityOf(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return {};
    return IdentityFrom(st);
}

void WriteFileAtomically(const std::string& path, const QByteArray& data) {
    const std::string target = ResolveTarget(path);
    const size_t slash = target.rfind('/');
    const std::string dir =
        slash == std::string::npos ? std::string(".") : target.substr(0, slash + 1);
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
    if (::fsync(fd.get()) != 0) fail(errno);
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
    if (dot == std::string::npos || dot < start) return {};
    std::string ext = path.substr(dot + 1);
    for (char& c : ext)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return ext;
}

std::string WorkingFolder() {
    std::vector<char> buffer(4096);
    while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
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
