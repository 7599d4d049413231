/*
 * Converts between byte paths and file URIs, and carries them in Qt's MIME data. FileMimeData
 * writes what FirstLocalPath can read back: FileUri encodes the path, and LocalPathOfUri takes it
 * apart and decodes it. Paths stay bytes throughout and are never turned into text, so their
 * encoding does not matter.
 */
#include "FileUri.h"

#include <unistd.h>

#include <QList>
#include <QMimeData>
#include <climits>

namespace {

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    // Negative, so that it cannot be mistaken for a digit's value; PercentDecode tests for it.
    return -1;
}

// Strict: a "%" not followed by two hex digits makes the URI malformed rather than a guess.
bool PercentDecode(const QByteArray& in, std::string& out) {
    out.clear();
    out.reserve(static_cast<size_t>(in.size()));
    for (qsizetype i = 0; i < in.size(); ++i) {
        if (in[i] != '%') {
            out += in[i];
            continue;
        }
        // Both digits must lie inside the input: "%4" at the end is refused, "%41" passes.
        if (i + 2 >= in.size()) return false;
        const int high = HexValue(in[i + 1]);
        const int low = HexValue(in[i + 2]);
        if (high < 0 || low < 0) return false;
        // "%E3" gives 14 * 16 + 3 = 227, the single byte E3.
        out += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return true;
}

bool IsThisHost(const QByteArray& host) {
    if (host.isEmpty() || host.compare("localhost", Qt::CaseInsensitive) == 0) return true;
    char name[HOST_NAME_MAX + 1] = {};
    // One byte less than the array is offered, so the last one stays zero and ends the name even
    // if it was cut short.
    if (::gethostname(name, sizeof name - 1) != 0) return false;
    return host.compare(QByteArray(name), Qt::CaseInsensitive) == 0;
}

}  // namespace

QByteArray FileUri(const std::string& path) {
    return QByteArrayLiteral("file://") +
           QByteArray::fromStdString(path).toPercentEncoding(QByteArrayLiteral("/"));
}

bool LocalPathOfUri(const QByteArray& uri, std::string& path) {
    const QByteArray trimmed = uri.trimmed();
    if (trimmed.size() < 5 || trimmed.left(5).toLower() != "file:") return false;
    QByteArray rest = trimmed.mid(5);
    // A name's own "?" and "#" come percent-encoded; bare ones end the path.
    for (qsizetype i = 0; i < rest.size(); ++i) {
        if (rest[i] == '?' || rest[i] == '#') {
            // Done before decoding: a "%3F" in a name becomes "?" only later and does not cut the
            // path.
            rest.truncate(i);
            break;
        }
    }
    if (rest.startsWith("//")) {
        // The search starts behind the two slashes. In "//localhost/p" it finds index 11, which
        // leaves nine characters of host and "/p" as the path.
        const qsizetype slash = rest.indexOf('/', 2);
        if (slash < 0 || !IsThisHost(rest.mid(2, slash - 2))) return false;
        rest = rest.mid(slash);
    }
    if (!rest.startsWith('/')) return false;
    std::string decoded;
    if (!PercentDecode(rest, decoded) || decoded.find('\0') != std::string::npos) return false;
    // The caller's path is written only here, so a refused URI leaves it as it was.
    path = std::move(decoded);
    return true;
}

bool FirstLocalPath(const QMimeData& data, std::string& path) {
    const QList<QByteArray> lines = data.data(QStringLiteral("text/uri-list")).split('\n');
    for (const QByteArray& line : lines) {
        // Trimming also removes the "\r" left over from a CRLF line end. Lines starting with "#"
        // are comments in this format.
        const QByteArray entry = line.trimmed();
        if (entry.isEmpty() || entry.startsWith('#')) continue;
        if (LocalPathOfUri(entry, path)) return true;
    }
    return false;
}

QMimeData* FileMimeData(const std::string& path) {
    // Made without a parent; the caller has to delete it or hand it to something that does.
    auto* data = new QMimeData;
    data->setData(QStringLiteral("text/uri-list"), FileUri(path) + "\r\n");
    // The path's own bytes: the text of a UTF-8 name, and for any other the bytes that name it.
    data->setData(QStringLiteral("text/plain"), QByteArray::fromStdString(path));
    return data;
}
