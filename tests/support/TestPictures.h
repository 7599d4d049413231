/*
 * Builds an uncompressed picture file in memory, headers first and then padded pixel rows, so that
 * tests get an input whose every pixel is known.
 */
#pragma once

#include <QByteArray>
#include <QColor>
#include <QDataStream>

// A valid 24-bit bottom-up bitmap of one colour, written byte by byte (no picture library).
inline QByteArray SolidBmp(int width, int height, QColor color) {
    // Each row is padded to a multiple of four bytes: width 5 gives 15 + 3 = 18, which the mask
    // lowers to 16.
    const int stride = (width * 3 + 3) & ~3;
    const int imageSize = stride * height;
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    out << quint8('B') << quint8('M') << quint32(54 + imageSize) << quint32(0) << quint32(54);
    out << quint32(40) << qint32(width) << qint32(height) << quint16(1) << quint16(24) << quint32(0)
        << quint32(imageSize) << qint32(3780) << qint32(3780) << quint32(0) << quint32(0);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            out << quint8(color.blue()) << quint8(color.green()) << quint8(color.red());
        for (int pad = width * 3; pad < stride; ++pad) out << quint8(0);
    }
    return bytes;
}
