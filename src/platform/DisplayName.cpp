#include "DisplayName.h"

// Minimal stand-ins until name decoding is built.
QString DisplayName(const std::string& bytes) {
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

std::string NameBytes(const QString& text) { return text.toUtf8().toStdString(); }
