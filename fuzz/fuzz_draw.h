#pragma once

#include <QImage>
#include <QPainter>

#include "graphics/TGraphic.h"

// Exercises what the program does with a loaded picture: draw small and at full size.
inline void FuzzDraw(const TGraphic& graphic) {
    QImage cell(64, 48, QImage::Format_ARGB32_Premultiplied);
    cell.fill(Qt::white);
    QPainter painter(&cell);
    graphic.StretchDraw(painter, QRectF(3, 3, 58, 42));
    if (static_cast<int64_t>(graphic.Width()) * graphic.Height() <= 4096 * 4096)
        (void)graphic.FullImage();
}
