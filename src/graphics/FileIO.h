#pragma once

#include <QByteArray>
#include <cstddef>
#include <memory>
#include <string>

// File access by byte paths: a name is never decoded, so every listed file can be opened
// whatever its encoding.

// Reads a whole regular file. Throws EFOpenError when it cannot be opened or read, is not a
// regular file, or is larger than the readers accept.
QByteArray ReadFileBytes(const std::string& path);

// A whole file's bytes. When keeper is set the bytes are a read-only mapping of the file that
// they do not own (QByteArray::fromRawData): keeper holds the mapping, and no copy of bytes may
// outlive it.
struct FileBytes {
    QByteArray bytes;
    std::shared_ptr<const void> keeper;
};

// As ReadFileBytes, but a big file on a local disk is mapped instead of read (see MappedFiles),
// which spares the copy into fresh memory. Files on removable, network and user-space file
// systems are read: their pages could vanish with the device while the picture is kept.
FileBytes MapFileBytes(const std::string& path);

// Writes data so that a failure never leaves a half-written file nor harms the file that was
// there: the data goes to a temporary file in the same folder, which then replaces the target.
// A link at the target is written through to the file it names. Throws EFCreateError.
void WriteFileAtomically(const std::string& path, const QByteArray& data);

// Maps the pages of a big buffer that is about to be written in one call; a hint that may fail.
void PopulateForWriting(void* data, size_t size);

// The extension of the last path component, without the dot, in lower case ASCII; "" if none.
std::string LowerExtension(const std::string& path);
