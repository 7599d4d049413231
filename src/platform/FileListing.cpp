#include "FileListing.h"

#include <dirent.h>
#include <sys/stat.h>

#include <QCollator>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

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

void SortByCollation(std::vector<std::string>& names) {
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    collator.setNumericMode(false);
    std::vector<std::pair<QString, std::string>> keyed;
    keyed.reserve(names.size());
    for (auto& name : names) keyed.emplace_back(DisplayName(name), std::move(name));
    std::stable_sort(keyed.begin(), keyed.end(), [&](const auto& a, const auto& b) {
        const int order = collator.compare(a.first, b.first);
        return order != 0 ? order < 0 : a.second < b.second;
    });
    names.clear();
    for (auto& entry : keyed) names.push_back(std::move(entry.second));
}

std::vector<std::string> ListFolder(const std::string& folder, const QString& mask) {
    std::unique_ptr<DIR, DirCloser> dir(::opendir(folder.c_str()));
    if (!dir) {
        const int error = errno;
        throw EFOpenError(QStringLiteral("フォルダー %1 を開けません。%2")
                              .arg(DisplayName(folder), SystemErrorText(error)));
    }
    struct Entry {
        std::string name;  // emptied once listed
        QString folded;
        unsigned char type;
    };
    std::vector<Entry> entries;
    while (const dirent* entry = ::readdir(dir.get())) {
        if (entry->d_name[0] != '.')
            entries.push_back(
                {entry->d_name, DisplayName(entry->d_name).toCaseFolded(), entry->d_type});
    }
    std::vector<std::string> names;
    // Patterns in the order they stand; a name that a later pattern also matches is listed once.
    for (const QString& pattern : MaskPatterns(mask)) {
        const QString folded = pattern.toCaseFolded();
        for (auto& entry : entries) {
            if (entry.name.empty() || !Match(entry.folded, folded)) continue;
            if (IsListable(dir.get(), entry.name, entry.type)) names.push_back(entry.name);
            entry.name.clear();
        }
    }
    SortByCollation(names);
    return names;
}
