#pragma once

#include <QBrush>
#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainterPath>
#include <QPolygonF>
#include <QRectF>
#include <QString>
#include <QVector>

// How a drawing combines with what is already there (the binary raster operations that ordinary
// metafiles use; the rest draw as Copy).
enum class SinkRop { Copy, Nop, Black, White, Invert, Xor, And, Or, NotCopy, AndInverted };

// A pen after mapping: widths and dashes are in device units.
struct SinkPen {
    QColor color = Qt::black;
    double width = 0;  // 0: one device pixel wide (a cosmetic pen)
    Qt::PenStyle style = Qt::SolidLine;
    QVector<qreal> dashes;  // in pen widths, for Qt::CustomDashLine
    Qt::PenCapStyle cap = Qt::RoundCap;
    Qt::PenJoinStyle join = Qt::RoundJoin;
    double miterLimit = 10;
    SinkRop rop = SinkRop::Copy;
    bool hardEdges = false;  // not antialiased, as an EMF+ file may ask; else as the sink draws
};

// A brush: solid, hatched, a pattern picture, or a gradient (EMF+).
struct SinkBrush {
    enum class Kind { Solid, Hatch, Pattern, Gradient };
    Kind kind = Kind::Solid;
    QColor color = Qt::white;
    Qt::BrushStyle hatch = Qt::HorPattern;
    bool opaqueBackground = false;  // hatches: fill the gaps with background
    QColor background = Qt::white;
    QImage pattern;
    QBrush gradient;  // Gradient: the gradient with its transform to device space; color is a
                      // colour of its middle, for sinks that draw no gradients
    SinkRop rop = SinkRop::Copy;
    bool hardEdges = false;  // as for pens
};

// A run of text placed in device space.
struct SinkText {
    QPointF origin;  // the reference point
    QString text;
    QFont font;                // the face to draw with (the file's or a stand-in)
    QString face;              // the face the file named
    int charset = 0;           // the character set the file named
    double pixelHeight = 12;   // the em height in device units
    double xScale = 1;         // glyph width relative to the font's own width
    double angle = 0;          // degrees, counterclockwise as seen
    QVector<double> advances;  // device units, one per QChar; empty: the font's own
    int hAlign = 0;            // 0 left, 1 right, 2 centre
    int vAlign = 0;            // 0 top, 1 bottom, 2 baseline
    QColor color = Qt::black;
    bool opaqueBackground = false;
    QColor background = Qt::white;
    bool hardEdges = false;  // as for pens
};

// Where the player's drawing goes: the display, a recorder for tests, a WMF writer. Every
// coordinate is in device space; Begin names the part of it that the picture shows.
class MetafileSink {
  public:
    virtual ~MetafileSink() = default;
    virtual void Begin(const QRectF& deviceFrame) = 0;
    virtual void End() {}
    // A clip in device space; null removes it.
    virtual void SetClip(const QPainterPath* clip) = 0;
    virtual void FillPath(const QPainterPath& path, const SinkBrush& brush) = 0;
    virtual void StrokePath(const QPainterPath& path, const SinkPen& pen) = 0;
    virtual void DrawText(const SinkText& text) = 0;
    // Draws the part source of image into the parallelogram whose corners are target[0] (source's
    // top left), target[1] (top right) and target[2] (bottom left).
    virtual void DrawImage(const QImage& image, const QRectF& source, const QPolygonF& target,
                           SinkRop rop) = 0;
    // Fills with brush from a device point: the area of pixels of the colour (surface), or up to
    // pixels of the colour (border). Only a sink that holds pixels can; others draw nothing.
    virtual void FloodFill(QPointF point, const QColor& color, bool surface,
                           const SinkBrush& brush) {
        (void)point;
        (void)color;
        (void)surface;
        (void)brush;
    }
};
