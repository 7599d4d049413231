#pragma once

#include <QString>
#include <string>

// A file name or path (bytes, as the kernel gave them) as text for display: UTF-8 when valid,
// else Shift-JIS (code page 932) when valid, else UTF-8 with the undecodable bytes escaped (\xNN).
QString DisplayName(const std::string& bytes);

// The bytes of a name that the user typed: UTF-8.
std::string NameBytes(const QString& text);
