#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <QByteArray>
#include <cstddef>
#include <cstdint>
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
    // The change time, which no program can set back: a file rewritten with its old
    // modification time put back still differs here.
    int64_t ctimeNs = 0;
    bool operator==(const FileIdentity&) const = default;
};

// Reads a whole regular file into memory of its own (never a mapping: what was read stays what
// was read, whatever happens to the file afterwards). Throws EFOpenError when it cannot be
// opened or read, is not a regular file, or is larger than the readers accept. identity, when
// given, receives the identity of the file that was read.
QByteArray ReadFileBytes(const std::string& path, FileIdentity* identity = nullptr);

// As ReadFileBytes, into buffer, whose memory is used again when it is big enough and not shared:
// for reading many files one after the other without fresh memory for each.
void ReadFileInto(const std::string& path, QByteArray& buffer, FileIdentity* identity = nullptr);

// The identity of the file at path now; size -1 when there is none.
FileIdentity IdentityOf(const std::string& path);
// The identity of the file that st describes.
FileIdentity IdentityFrom(const struct stat& st);

// Writes data so that a failure never leaves a half-written file nor harms the file that was
// there: the data goes to a temporary file in the same folder, which then replaces the target.
// A link at the target is written through to the file it names. Throws EFCreateError.
void WriteFileAtomically(const std::string& path, const QByteArray& data);

// Asks for transparent huge pages for the whole huge pages inside a big buffer about to be
// written, where the kernel offers them on request: fewer page faults. A hint that may fail.
void AdviseHugePages(void* data, size_t size);

// The size of a transparent huge page here (2 MiB on x86-64).
size_t HugePageBytes();

// The extension of the last path component, without the dot, in lower case ASCII; "" if none.
std::string LowerExtension(const std::string& path);

// The process's working folder as the kernel gives its bytes; "/" when it cannot be had.
std::string WorkingFolder();

// The path made absolute against the working folder, with ".", ".." and repeated separators
// resolved by its text alone (links are not followed) and no trailing separator; bytes throughout.
std::string AbsolutePath(const std::string& path);
