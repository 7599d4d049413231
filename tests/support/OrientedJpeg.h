#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QPainter>
#include <array>
#include <cstdlib>

// A picture whose four quarters differ, stored as a JPEG with an EXIF orientation: what each of
// the eight orientations must make of it is known corner by corner.

// The quarters as stored: top left, top right, bottom left, bottom right.
inline const std::array<QRgb, 4> kStoredQuarters = {qRgb(255, 0, 0), qRgb(0, 255, 0),
                                                    qRgb(0, 0, 255), qRgb(255, 255, 255)};

// Which stored quarter shows at each corner (top left, top right, bottom left, bottom right) of
// the picture turned upright, for orientations 1 to 8.
inline std::array<QRgb, 4> UprightQuarters(int orientation) {
    static const int kFrom[9][4] = {{0, 1, 2, 3}, {0, 1, 2, 3}, {1, 0, 3, 2},
                                    {3, 2, 1, 0}, {2, 3, 0, 1}, {0, 2, 1, 3},
                                    {2, 0, 3, 1}, {3, 1, 2, 0}, {1, 3, 0, 2}};
    const int* from = kFrom[orientation >= 1 && orientation <= 8 ? orientation : 1];
    return {kStoredQuarters[from[0]], kStoredQuarters[from[1]], kStoredQuarters[from[2]],
            kStoredQuarters[from[3]]};
}

// The colours at the middle of each quarter of image, in the same order.
inline std::array<QRgb, 4> QuartersOf(const QImage& image) {
    const int w = image.width(), h = image.height();
    return {image.pixel(w / 4, h / 4), image.pixel(3 * w / 4, h / 4), image.pixel(w / 4, 3 * h / 4),
            image.pixel(3 * w / 4, 3 * h / 4)};
}

// Whether two sets of colours agree within what JPEG's compression changes.
inline bool SameQuarters(const std::array<QRgb, 4>& a, const std::array<QRgb, 4>& b) {
    for (int i = 0; i < 4; ++i)
        if (std::abs(qRed(a[i]) - qRed(b[i])) > 40 || std::abs(qGreen(a[i]) - qGreen(b[i])) > 40 ||
            std::abs(qBlue(a[i]) - qBlue(b[i])) > 40)
            return false;
    return true;
}

// The APP1 payload of an EXIF block whose IFD0 holds the orientation tag alone (TIFF type SHORT,
// one value). Offsets within it: TIFF header at 6, IFD0 offset at 10, entry count at 14, the
// entry at 16 (tag, type at 18, count at 20, value at 24), the next IFD's offset at 28.
inline QByteArray ExifPayload(int orientation, bool bigEndian) {
    QByteArray b("Exif\0\0", 6);
    auto put16 = [&](uint16_t v) {
        b += bigEndian ? char(v >> 8) : char(v);
        b += bigEndian ? char(v) : char(v >> 8);
    };
    auto put32 = [&](uint32_t v) {
        if (bigEndian) {
            put16(uint16_t(v >> 16));
            put16(uint16_t(v));
        } else {
            put16(uint16_t(v));
            put16(uint16_t(v >> 16));
        }
    };
    b += bigEndian ? "MM" : "II";
    put16(42);
    put32(8);
    put16(1);
    put16(0x0112);
    put16(3);
    put32(1);
    put16(uint16_t(orientation));
    put16(0);
    put32(0);
    return b;
}

// The JPEG with an APP1 segment of payload after its JFIF marker (or straight after its start).
inline QByteArray WithApp1(const QByteArray& jpeg, const QByteArray& payload) {
    qsizetype at = 2;
    if (jpeg.size() > 6 && uint8_t(jpeg[2]) == 0xFF && uint8_t(jpeg[3]) == 0xE0)
        at = 4 + (uint8_t(jpeg[4]) << 8 | uint8_t(jpeg[5]));
    const int length = int(payload.size()) + 2;
    QByteArray segment("\xFF\xE1", 2);
    segment += char(length >> 8);
    segment += char(length);
    return QByteArray(jpeg).insert(at, segment + payload);
}

// The four-quarter picture of this stored size as a JPEG (Qt's writer, no EXIF of its own).
inline QByteArray QuartersJpeg(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.fillRect(0, 0, width / 2, height / 2, QColor(kStoredQuarters[0]));
    painter.fillRect(width / 2, 0, width - width / 2, height / 2, QColor(kStoredQuarters[1]));
    painter.fillRect(0, height / 2, width / 2, height - height / 2, QColor(kStoredQuarters[2]));
    painter.fillRect(width / 2, height / 2, width - width / 2, height - height / 2,
                     QColor(kStoredQuarters[3]));
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 95);
    return bytes;
}

inline QByteArray OrientedJpeg(int width, int height, int orientation, bool bigEndian = false) {
    return WithApp1(QuartersJpeg(width, height), ExifPayload(orientation, bigEndian));
}
