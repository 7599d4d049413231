#pragma once

#include <QPainterPath>
#include <QPointF>
#include <QSizeF>
#include <QTransform>
#include <optional>

#include "GdiObjects.h"

// The drawing state of a device context: what SaveDC keeps and RestoreDC brings back.
struct PlayerState {
    enum MapMode {
        Text = 1,
        LoMetric,
        HiMetric,
        LoEnglish,
        HiEnglish,
        Twips,
        Isotropic,
        Anisotropic
    };
    int mapMode = Text;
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
    int bkMode = 2;  // 1 transparent, 2 opaque
    uint32_t textAlign = 0;
    int polyFillMode = 1;  // 1 alternate, 2 winding
    int rop2 = 13;         // R2_COPYPEN
    int stretchMode = 1;
    bool arcClockwise = false;
    double miterLimit = 10;
    int textCharExtra = 0;

    QPointF position{0, 0};            // current position, logical
    std::optional<QPainterPath> clip;  // device space
};
