#pragma once

#include <QByteArray>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>

#include "graphics/TGraphic.h"
#include "graphics/TPicture.h"

// Exercises what the program does with a loaded picture: draw small and at full size.
inline void FuzzDraw(const TGraphic& graphic) {
    QImage cell(64, 48, QImage::Format_ARGB32_Premultiplied);
    cell.fill(Qt::white);
    QPainter painter(&cell);
    graphic.StretchDraw(painter, QRectF(3, 3, 58, 42));
    if (static_cast<int64_t>(graphic.Width()) * graphic.Height() <= 4096 * 4096)
        (void)graphic.FullImage();
}

// Reads the bytes as a file of the given extension and draws what loads; a clean failure is
// an exception and fine.
inline int FuzzLoadAndDraw(const char* extension, const uint8_t* data, size_t size) {
    try {
        auto graphic = TPicture::LoadGraphic(
            extension,
            QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
        FuzzDraw(*graphic);
    } catch (const std::exception&) {
    }
    return 0;
}

// Drawing text needs a GUI application; the fuzzer runs without a display.
inline void FuzzStartGui(int* argc, char*** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static QGuiApplication* app = new QGuiApplication(*argc, *argv);
    (void)app;
}
