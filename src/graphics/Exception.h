#pragma once

#include <QString>
#include <stdexcept>
#include <string>

// The failure family that the program catches by name: loading, saving and the clipboard
// report through it, and the error box shows its message.
class Exception : public std::runtime_error {
public:
    explicit Exception(const std::string& message) : std::runtime_error(message) {}
    explicit Exception(const char* message) : std::runtime_error(message) {}
    explicit Exception(const QString& message) : std::runtime_error(message.toStdString()) {}
    QString Message() const { return QString::fromUtf8(what()); }
};

// Content that does not decode as the kind its name promises, or a name with no kind.
class EInvalidGraphic : public Exception {
public:
    using Exception::Exception;
};

// A file that cannot be opened or read.
class EFOpenError : public Exception {
public:
    using Exception::Exception;
};

// A file that cannot be created or written.
class EFCreateError : public Exception {
public:
    using Exception::Exception;
};

// A request that the picture's kind cannot serve (an icon has no clipboard form).
class EUnsupported : public Exception {
public:
    using Exception::Exception;
};
