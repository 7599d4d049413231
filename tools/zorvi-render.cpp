// Draws one picture file as the program draws it, into a PNG: at its natural size, or stretched
// into WIDTHxHEIGHT, on white; or, as the desktop's thumbnailer for metafiles, fitted into a
// square (-s SIZE). An output named .svg or .pdf gets a metafile as vectors (lines, text and clips
// as that format's own) and a bitmap as an embedded picture.
#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

#include "graphics/Exception.h"
#include "graphics/FileIO.h"
#include "graphics/TPicture.h"
#include "graphics/metafile/MetafileSvg.h"
#include "graphics/metafile/TMetafile.h"

namespace {

int Fail(const char* file, const std::string& reason) {
    std::fprintf(stderr, "zorvi-render: %s: %s\n", file, reason.c_str());
    return 1;
}

// Pixels of the picture per inch of a PDF page: the desktop's 96, as the program shows them.
constexpr int kPdfResolution = 96;

QByteArray Pdf(const TPicture& picture, QSize size) {
    QByteArray pdf;
    QBuffer buffer(&pdf);
    if (!buffer.open(QIODevice::WriteOnly)) return QByteArray();
    QPdfWriter writer(&buffer);
    writer.setCreator(QStringLiteral("zorvi-render"));
    writer.setResolution(kPdfResolution);
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    const QSizeF points(size.width() * 72.0 / kPdfResolution,
                        size.height() * 72.0 / kPdfResolution);
    writer.setPageSize(QPageSize(points, QPageSize::Point, QString(), QPageSize::ExactMatch));
    QPainter painter;
    if (!painter.begin(&writer)) return QByteArray();
    // The page is a whole number of points: the picture fills exactly its own pixels of it.
    picture.StretchDraw(painter, QRectF(QPointF(0, 0), QSizeF(size)));
    painter.end();
    return pdf;
}

QByteArray Svg(const TPicture& picture, QSize size) {
    if (const auto* metafile = dynamic_cast<const TMetafile*>(picture.Graphic()))
        return MetafileToSvg(*metafile, size);
    // Bitmaps have no vectors: their drawing, kept transparent where they are, goes in whole.
    QImage drawn(size, QImage::Format_ARGB32_Premultiplied);
    if (drawn.isNull()) throw EInvalidGraphic(QStringLiteral("out of memory"));
    drawn.fill(Qt::transparent);
    {
        QPainter painter(&drawn);
        picture.StretchDraw(painter, QRectF(QPointF(0, 0), QSizeF(size)));
    }
    return ImageToSvg(drawn, size);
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
                     "usage: zorvi-render INPUT OUTPUT.png|.svg|.pdf [WIDTHxHEIGHT]\n"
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

    const std::string outPath = argv[2];
    const std::string kind = LowerExtension(outPath);
    if (kind == "svg" || kind == "pdf") {
        try {
            const QByteArray bytes = kind == "svg" ? Svg(picture, size) : Pdf(picture, size);
            if (bytes.isEmpty()) return Fail(argv[2], "cannot make the " + kind + " document");
            WriteFileAtomically(outPath, bytes);
        } catch (const std::exception& e) {
            return Fail(argv[2], e.what());
        }
        return 0;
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
