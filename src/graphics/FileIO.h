#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <QByteArray>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

// File access by byte paths: a name is never decoded, so every listed file can be opened
// whatever its encoding.

// Which file, in which state, a picture's bytes were read from: a file whose identity differs
// now has been changed or replaced since.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    int64_t size = -1;
    int64_t mtimeNs = 0;
    bool operator==(const FileIdentity&) const = default;
};

// Reads a whole regular file into memory of its own (never a mapping: what was read stays what
// was read, whatever happens to the file afterwards). Throws EFOpenError when it cannot be
// opened or read, is not a regular file, or is larger than the readers accept. identity, when
// given, receives the identity of the file that was read.
QByteArray ReadFileBytes(const std::string& path, FileIdentity* identity = nullptr);

// The identity of the file at path now; size -1 when there is none.
FileIdentity IdentityOf(const std::string& path);
// The identity of the file that st describes.
FileIdentity IdentityFrom(const struct stat& st);

// Writes data so that a failure never leaves a half-written file nor harms the file that was
// there: the data goes to a temporary file in the same folder, which then replaces the target.
// A link at the target is written through to the file it names. Throws EFCreateError.
void WriteFileAtomically(const std::string& path, const QByteArray& data);

// Which kind of page big buffers of fresh memory are asked for in. On a virtual machine the
// first write to fresh memory costs what the host charges for backing it, and hosts differ: one
// here wrote 48 MB in 172 ms in 4 KiB pages and in 10 ms in huge pages; another, which takes
// back what a guest frees in big blocks, wrote 1 GB in 0.4 to 0.8 s in 4 KiB pages and in 0.5 to
// 3.4 s in huge pages, which come from those blocks. So the reads of big files into fresh memory
// are timed for each kind, and the cheaper kind is used; the other is tried now and then, so that
// a change is seen. Safe from every thread.
class FreshPageChooser {
  public:
    // One in this many choices tries the kind that is not preferred.
    static constexpr unsigned kTrialEvery = 16;

    static FreshPageChooser& Instance();

    // Whether the next big buffer, whose cost will be reported, should be in huge pages. A kind
    // not measured yet is tried first, huge pages before small ones.
    bool ChooseHuge();
    // Whether huge pages are the cheaper kind as far as is known (they are until measured), for
    // a buffer whose cost is not measured.
    bool PreferHuge() const;
    // The cost of a buffer of the given kind: seconds to write bytes of fresh memory.
    void Report(bool huge, size_t bytes, double seconds);

  private:
    mutable std::mutex mutex_;
    double nsPerByte_[2] = {-1, -1};  // small pages, huge pages; negative: not measured
    unsigned choices_ = 0;
};

// Advice for a big buffer of fresh memory about to be written. In huge pages: its whole huge
// pages get transparent huge pages where the kernel offers them on request. The rest, or all of
// it in small pages, is faulted in one call. A hint that may fail.
void AdviseFreshMemory(void* data, size_t size, bool huge);

// The size of a transparent huge page here (2 MiB on x86-64).
size_t HugePageBytes();

// The extension of the last path component, without the dot, in lower case ASCII; "" if none.
std::string LowerExtension(const std::string& path);

// The process's working folder as the kernel gives its bytes; "/" when it cannot be had.
std::string WorkingFolder();

// The path made absolute against the working folder, with ".", ".." and repeated separators
// resolved by its text alone (links are not followed) and no trailing separator; bytes throughout.
std::string AbsolutePath(const std::string& path);
