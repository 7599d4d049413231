#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <string>

// A temporary folder's path as the bytes the file system takes.
inline std::string Folder(const QTemporaryDir& dir) {
    return QFile::encodeName(dir.path()).toStdString();
}

// Writes data to the file of exactly these path bytes.
inline void Write(const std::string& path, const QByteArray& data) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    QVERIFY2(fd >= 0, path.c_str());
    QCOMPARE(::write(fd, data.constData(), size_t(data.size())), ssize_t(data.size()));
    ::close(fd);
}
