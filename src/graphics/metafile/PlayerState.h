#pragma once

#include <QPainterPath>
#include <QPointF>
#include <QSizeF>
#include <QTransform>
#include <optional>

#include "GdiObjects.h"
#include "MapMode.h"
#include "RasterOp.h"
#include "TextOptions.h"

// The drawing state of a device context: what SaveDC keeps and RestoreDC brings back.
struct PlayerState {
    // SetPolyFillMode.
    static constexpr int kAlternate = 1, kWinding = 2;

    int mapMode = mapmode::Text;
    QPointF windowOrg{0, 0};
    QSizeF windowExt{1, 1};
    QPointF viewportOrg{0, 0};
    QSizeF viewportExt{1, 1};
    QTransform world;

    GdiPen pen;
    GdiBrush brush;
    GdiFont font;

    QColor textColor = Qt::black;
    QColor bkColor = Qt::white;
    int bkMode = textopt::kOpaqueBackground;
    uint32_t textAlign = 0;
    int polyFillMode = kAlternate;
    int rop2 = rop::CopyPen;
    int stretchMode = 1;
    bool arcClockwise = false;
    double miterLimit = 10;
    int textCharExtra = 0;

    QPointF position{0, 0};            // current position, logical
    std::optional<QPainterPath> clip;  // device space
};
