#pragma once

#include <QByteArray>
#include <string>

class QMimeData;

// Files as the desktop hands them over: file:// URIs in text/uri-list. A path is bytes; its URI
// carries every byte outside the unreserved characters and "/" percent-encoded, so that a name in
// any encoding goes out and comes back unchanged.

// The file:// URI of an absolute path.
QByteArray FileUri(const std::string& path);

// The local path a file URI names, decoded to bytes: "file:///p", "file:/p", or
// "file://localhost/p" and "file://<this host>/p". False for any other URI, a malformed escape,
// or a path holding a NUL byte (the kernel would take a shorter one).
bool LocalPathOfUri(const QByteArray& uri, std::string& path);

// The first entry of a text/uri-list that names a local file, as bytes; false when none does.
bool FirstLocalPath(const QMimeData& data, std::string& path);

// What a file dragged out carries: its URI in text/uri-list and its path in text/plain.
QMimeData* FileMimeData(const std::string& path);
