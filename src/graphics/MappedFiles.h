#pragma once

#include <cstddef>
#include <memory>

// Read-only mappings of picture files, so that a folder's file bytes are the page cache's own
// pages instead of copies in fresh memory (on virtual machines a first touch of fresh memory costs
// more than decoding a thumbnail).
//
// A mapped file that another program truncates would make a read of its lost pages raise SIGBUS.
// Every mapping lies in one stretch of address space reserved for them, and a SIGBUS handler maps
// a page of zeros wherever such a read happens inside that stretch, so the reader sees zeros (a
// damaged picture) and the program goes on. A SIGBUS anywhere else goes to the handler that was
// there before, or ends the program as it would have.
namespace MappedFiles {

// Maps size bytes of the open file fd, read-only, and sets data to the first byte. Returns what
// keeps the mapping (it is unmapped when the last copy goes), or nothing when no mapping can be
// made: the address space could not be reserved, too many files are mapped already, or the
// system refused. The caller then reads the file instead.
std::shared_ptr<const void> Map(int fd, size_t size, const unsigned char** data);

// Lets the pages of every mapping go from the process's memory: mapped bytes are read again only
// to show or save a picture, and until then they are the page cache's, not the program's. They
// come back from the page cache (or the file) when next read. Safe while they are being read.
void EvictAll();

// Whether p lies inside a mapping made by Map that is still held.
bool Contains(const void* p);

// Mappings held now.
size_t Count();

}  // namespace MappedFiles
