#pragma once

#include <QColor>
#include <QImage>
#include <QPainterPath>
#include <QString>
#include <QVector>
#include <cstdint>

// The drawing objects that a metafile creates, selects and deletes, as the file describes them
// (logical units).

struct GdiPen {
    uint32_t style = 0;  // PS_* style, end cap, join and type bits
    double width = 0;    // logical units; 0 draws one device pixel wide
    QColor color = Qt::black;
    QVector<double> userDashes;  // PS_USERSTYLE: logical units
    bool extended = false;       // created by ExtCreatePen: geometric dash lengths
};

struct GdiBrush {
    enum Style : uint32_t {
        Solid = 0,
        Null = 1,
        Hatched = 2,
        Pattern = 3,
        DibPattern = 5,
        DibPatternPt = 6
    };
    uint32_t style = Solid;
    QColor color = Qt::white;
    uint32_t hatch = 0;
    QImage pattern;
    bool monochrome = false;  // a 1-bit pattern: drawn in the text and background colours
};

struct GdiFont {
    int32_t height = 0;
    int32_t width = 0;
    int32_t escapement = 0;
    int32_t orientation = 0;
    int32_t weight = 400;
    bool italic = false;
    bool underline = false;
    bool strikeOut = false;
    uint8_t charset = 0;
    uint8_t pitchAndFamily = 0;
    QString face;
};

struct GdiObject {
    enum class Kind { Empty, Pen, Brush, Font, Region, Palette };
    Kind kind = Kind::Empty;
    GdiPen pen;
    GdiBrush brush;
    GdiFont font;
    QPainterPath region;  // regions: device units for EMF, logical for WMF (mapped when used)
};
