// Draws one picture file as the program draws it, into a PNG: at its natural size, or stretched
// into WIDTHxHEIGHT, on white.
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <cstdio>
#include <exception>
#include <string>

#include "graphics/TPicture.h"

namespace {

int Fail(const char* file, const std::string& reason) {
    std::fprintf(stderr, "zorvi-render: %s: %s\n", file, reason.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3 || argc > 4) {
        std::fprintf(stderr, "usage: zorvi-render INPUT OUTPUT.png [WIDTHxHEIGHT]\n");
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

    QImage out(size, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::white);
    {
        QPainter painter(&out);
        picture.StretchDraw(painter, QRectF(QPointF(0, 0), QSizeF(size)));
    }
    if (!out.save(QString::fromLocal8Bit(argv[2]), "PNG"))
        return Fail(argv[2], "cannot write the PNG file");
    return 0;
}
