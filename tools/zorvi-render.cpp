// Draws one picture file as the program draws it, into a PNG: at its natural size, or stretched
// into WIDTHxHEIGHT, on white; or, as the desktop's thumbnailer for metafiles, fitted into a
// square (-s SIZE).
#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

#include "graphics/TPicture.h"
#include "graphics/metafile/TMetafile.h"

namespace {

int Fail(const char* file, const std::string& reason) {
    std::fprintf(stderr, "zorvi-render: %s: %s\n", file, reason.c_str());
    return 1;
}

}  // namespace

// Writes the PNG to the path given, taken as the bytes it is (names need not be UTF-8).
bool WritePng(const QImage& image, const char* path) {
    QByteArray png;
    QBuffer buffer(&png);
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG")) return false;
    std::FILE* f = std::fopen(path, "wb");
    if (!f) return false;
    const bool written = std::fwrite(png.constData(), 1, static_cast<size_t>(png.size()), f) ==
                         static_cast<size_t>(png.size());
    return std::fclose(f) == 0 && written;
}

int main(int argc, char** argv) {
    // As a desktop thumbnailer: -s SIZE INPUT OUTPUT draws the picture to fit SIZE x SIZE,
    // keeping its proportions (bitmaps are not enlarged past their own size).
    int thumbnail = 0;
    if (argc == 5 && std::strcmp(argv[1], "-s") == 0) {
        thumbnail = std::atoi(argv[2]);
        if (thumbnail < 1 || thumbnail > 4096) {
            std::fprintf(stderr, "zorvi-render: bad thumbnail size '%s'\n", argv[2]);
            return 2;
        }
        argv += 2;
        argc -= 2;
    }
    if (argc < 3 || argc > 4) {
        std::fprintf(stderr,
                     "usage: zorvi-render INPUT OUTPUT.png [WIDTHxHEIGHT]\n"
                     "       zorvi-render -s SIZE INPUT OUTPUT.png\n");
        return 2;
    }
    // Fonts for metafile text need a GUI application; no window is ever shown.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);

    TPicture picture;
    try {
        picture.LoadFromFile(argv[1]);
    } catch (const std::exception& e) {
        return Fail(argv[1], e.what());
    }
    QSize size(picture.Width(), picture.Height());
    if (argc == 4) {
        auto m = QRegularExpression(QStringLiteral("^(\\d{1,5})x(\\d{1,5})$"))
                     .match(QString::fromLocal8Bit(argv[3]));
        if (!m.hasMatch() || m.captured(1).toInt() == 0 || m.captured(2).toInt() == 0) {
            std::fprintf(stderr, "zorvi-render: bad size '%s', expected WIDTHxHEIGHT\n", argv[3]);
            return 2;
        }
        size = QSize(m.captured(1).toInt(), m.captured(2).toInt());
    }
    if (size.isEmpty()) return Fail(argv[1], "the picture has no size");
    if (thumbnail > 0) {
        const bool vector = dynamic_cast<const TMetafile*>(picture.Graphic()) != nullptr;
        if (vector || size.width() > thumbnail || size.height() > thumbnail)
            size = size.scaled(thumbnail, thumbnail, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
    }

    QImage out(size, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::white);
    {
        QPainter painter(&out);
        picture.StretchDraw(painter, QRectF(QPointF(0, 0), QSizeF(size)));
    }
    if (!WritePng(out, argv[2])) return Fail(argv[2], "cannot write the PNG file");
    return 0;
}
