#pragma once

#include <QString>
#include <QStringList>
#include <string>
#include <vector>

// The listing rules of the file list box, apart from the widget.

// The patterns of a mask such as "*.jpeg;*.jpg", in the order they stand; blanks around a
// pattern are dropped, empty patterns left out.
QStringList MaskPatterns(const QString& mask);

// A wildcard match over the whole name: "*" any run of characters, "?" one character, letter
// case ignored.
bool MatchesPattern(const QString& name, const QString& pattern);

// The names in folder that a pattern of mask matches, each once, sorted by the user's collation
// with case ignored (ties by bytes). Hidden names (leading "."), folders, devices, pipes, sockets
// and dangling links are never listed; a link to a regular file is. Throws EFOpenError when the
// folder cannot be read. shown, when given, receives the names' display texts in the same order.
std::vector<std::string> ListFolder(const std::string& folder, const QString& mask,
                                    QStringList* shown = nullptr);

// Sorts names (bytes) by their display text in the user's collation, case ignored.
void SortByCollation(std::vector<std::string>& names);

// The bytes of a name the user typed for an entry of folder: the entry whose shown name is the
// text is that entry, whatever the encoding of its bytes (an entry with exactly the text's UTF-8
// bytes first); a text no entry shows is a new name, in UTF-8.
std::string TypedName(const std::string& folder, const QString& typed);

// The same for a typed path, relative to folder or absolute: each component is resolved in the
// folder the components before it lead to. A trailing separator is kept.
std::string TypedPath(const std::string& folder, const QString& typed);
