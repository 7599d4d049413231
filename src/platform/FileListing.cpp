#include "FileListing.h"

#include <dirent.h>
#include <sys/stat.h>

#include <QCollator>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <numeric>

#include "DisplayName.h"
#include "MessageBox.h"
#include "graphics/Exception.h"

QStringList MaskPatterns(const QString& mask) {
    QStringList patterns;
    for (const QString& part : mask.split(QLatin1Char(';'))) {
        const QString pattern = part.trimmed();
        if (!pattern.isEmpty()) patterns << pattern;
    }
    return patterns;
}

namespace {
// Iterative wildcard match with one back-track point for the last "*": linear in practice and
// never recursive, whatever the name.
bool Match(const QString& name, const QString& pattern) {
    qsizetype n = 0, p = 0, starP = -1, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == QLatin1Char('?') || pattern[p] == name[n])) {
            ++n;
            ++p;
        } else if (p < pattern.size() && pattern[p] == QLatin1Char('*')) {
            starP = p++;
            starN = n;
        } else if (starP >= 0) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == QLatin1Char('*')) ++p;
    return p == pattern.size();
}

// Whether the entry named name, of the type the folder gave, is a regular file or a link to one.
// The type from the folder spares a stat of every file; a link, or an entry of a file system that
// gives no types, is looked up.
bool IsListable(DIR* dir, const std::string& name, unsigned char type) {
    if (type == DT_REG) return true;
    if (type != DT_LNK && type != DT_UNKNOWN) return false;
    struct stat st {};
    // stat follows links: a link to a regular file is listed, a link to anything else is not.
    return ::fstatat(::dirfd(dir), name.c_str(), &st, 0) == 0 && S_ISREG(st.st_mode);
}

struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};
}  // namespace

bool MatchesPattern(const QString& name, const QString& pattern) {
    return Match(name.toCaseFolded(), pattern.toCaseFolded());
}

namespace {

// A name and its display text.
struct Named {
    QString shown;
    std::string name;
};

// Sorts by the display text in the user's collation, case ignored, ties by bytes. Comparing
// through the collator costs most of a big folder's listing, so the names are sorted by keys
// made once a name (the case-folded text where the collation is the C locale's, whose own keys
// keep the case; the collator's keys elsewhere) and the result is checked pair by pair against
// the collator itself: where any pair disagrees, they are sorted by the collator alone. The
// order is the collator's either way.
void SortNamed(std::vector<Named>& list) {
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    collator.setNumericMode(false);
    const auto before = [&](const Named& a, const Named& b) {
        const int order = collator.compare(a.shown, b.shown);
        return order != 0 ? order < 0 : a.name < b.name;
    };
    std::vector<size_t> order(list.size());
    std::iota(order.begin(), order.end(), size_t{0});
    if (collator.locale().language() == QLocale::C) {
        std::vector<QString> keys;
        keys.reserve(list.size());
        for (const Named& named : list) keys.push_back(named.shown.toCaseFolded());
        std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
            const int c = keys[a].compare(keys[b], Qt::CaseSensitive);
            return c != 0 ? c < 0 : list[a].name < list[b].name;
        });
    } else {
        std::vector<QCollatorSortKey> keys;
        keys.reserve(list.size());
        for (const Named& named : list) keys.push_back(collator.sortKey(named.shown));
        std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
            const int c = keys[a].compare(keys[b]);
            return c != 0 ? c < 0 : list[a].name < list[b].name;
        });
    }
    std::vector<Named> sorted;
    sorted.reserve(list.size());
    for (const size_t i : order) sorted.push_back(std::move(list[i]));
    for (size_t i = 1; i < sorted.size(); ++i) {
        if (before(sorted[i], sorted[i - 1])) {
            std::stable_sort(sorted.begin(), sorted.end(), before);
            break;
        }
    }
    list = std::move(sorted);
}

}  // namespace

void SortByCollation(std::vector<std::string>& names) {
    std::vector<Named> list;
    list.reserve(names.size());
    for (auto& name : names) list.push_back({DisplayName(name), std::move(name)});
    SortNamed(list);
    names.clear();
    for (auto& named : list) names.push_back(std::move(named.name));
}

std::vector<std::string> ListFolder(const std::string& folder, const QString& mask,
                                    QStringList* shown) {
    std::unique_ptr<DIR, DirCloser> dir(::opendir(folder.c_str()));
    if (!dir) {
        const int error = errno;
        throw EFOpenError(QStringLiteral("フォルダー %1 を開けません。%2")
                              .arg(DisplayName(folder), SystemErrorText(error)));
    }
    struct Entry {
        std::string name;  // emptied once listed
        QString shown;
        QString folded;
        unsigned char type;
    };
    std::vector<Entry> entries;
    while (const dirent* entry = ::readdir(dir.get())) {
        if (entry->d_name[0] == '.') continue;
        QString text = DisplayName(entry->d_name);
        QString folded = text.toCaseFolded();
        entries.push_back({entry->d_name, std::move(text), std::move(folded), entry->d_type});
    }
    std::vector<Named> list;
    // Patterns in the order they stand; a name that a later pattern also matches is listed once.
    for (const QString& pattern : MaskPatterns(mask)) {
        const QString folded = pattern.toCaseFolded();
        for (auto& entry : entries) {
            if (entry.name.empty() || !Match(entry.folded, folded)) continue;
            if (IsListable(dir.get(), entry.name, entry.type))
                list.push_back({std::move(entry.shown), entry.name});
            entry.name.clear();
        }
    }
    SortNamed(list);
    std::vector<std::string> names;
    names.reserve(list.size());
    if (shown) {
        shown->clear();
        shown->reserve(static_cast<qsizetype>(list.size()));
    }
    for (auto& named : list) {
        names.push_back(std::move(named.name));
        if (shown) shown->append(std::move(named.shown));
    }
    return names;
}

namespace {
std::string InFolder(const std::string& folder, const std::string& name) {
    if (folder.empty() || folder.back() == '/') return folder + name;
    return folder + '/' + name;
}
}  // namespace

std::string TypedName(const std::string& folder, const QString& typed) {
    const std::string utf8 = NameBytes(typed);
    if (utf8.empty() || utf8 == "." || utf8 == "..") return utf8;
    struct stat st {};
    if (::lstat(InFolder(folder, utf8).c_str(), &st) == 0) return utf8;
    std::unique_ptr<DIR, DirCloser> dir(::opendir(folder.empty() ? "." : folder.c_str()));
    if (!dir) return utf8;
    // Of several names shown alike, the smallest bytes: the same one every time.
    std::string found;
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string name = entry->d_name;
        if (name == "." || name == ".." || (!found.empty() && name >= found)) continue;
        if (DisplayName(name) == typed) found = name;
    }
    return found.empty() ? utf8 : found;
}

std::string TypedPath(const std::string& folder, const QString& typed) {
    std::string path = typed.startsWith(QLatin1Char('/')) ? std::string("/") : folder;
    for (const QString& part : typed.split(QLatin1Char('/'), Qt::SkipEmptyParts))
        path = InFolder(path, TypedName(path, part));
    if (typed.endsWith(QLatin1Char('/')) && !path.empty() && path.back() != '/') path += '/';
    return path;
}
