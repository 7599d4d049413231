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

bool IsListable(const std::string& folder, const char* name) {
    if (name[0] == '.') return false;
    std::string path = folder;
    if (path.empty() || path.back() != '/') path += '/';
    path += name;
    struct stat st {};
    // stat follows links: a link to a regular file is listed, a link to anything else is not.
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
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
    std::vector<std::pair<std::string, QString>> entries;
    while (const dirent* entry = ::readdir(dir.get())) {
        if (IsListable(folder, entry->d_name))
            entries.emplace_back(entry->d_name, DisplayName(entry->d_name).toCaseFolded());
    }
    std::vector<std::string> names;
    // Patterns in the order they stand; a name that a later pattern also matches is listed once.
    for (const QString& pattern : MaskPatterns(mask)) {
        const QString folded = pattern.toCaseFolded();
        for (auto& entry : entries) {
            if (!entry.first.empty() && Match(entry.second, folded)) {
                names.push_back(std::move(entry.first));
                entry.first.clear();
            }
        }
    }
    SortByCollation(names);
    return names;
}
