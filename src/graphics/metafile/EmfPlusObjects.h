#pragma once

#include <QColor>
#include <QImage>
#include <QPainterPath>
#include <QString>
#include <QTransform>
#include <QVector>
#include <memory>
#include <optional>
#include <utility>

#include "../ByteReader.h"
#include "EmfPlusRecordType.h"

// The objects that EMF+ records define and later records name by their index (0 to 63), as the
// file describes them (world units). Every parser reads through a bounds-checked reader and
// throws EInvalidGraphic on data that does not fit.

struct PlusBrush {
    enum class Kind { Solid, Hatch, Texture, Linear, Path };
    Kind kind = Kind::Solid;
    QColor color = Qt::black;  // solid; hatch foreground; gradients: start or centre
    QColor back = Qt::white;   // hatch background; gradients: end or surrounding
    uint32_t hatch = 0;
    QImage texture;
    int wrap = emfplus::WrapModeTile;
    QRectF rect;                               // linear: the gradient's span
    QPointF center;                            // path: where the centre colour sits
    QPainterPath boundary;                     // path: the outline
    QVector<std::pair<double, QColor>> stops;  // from start (linear) or outline (path)
    QTransform transform;
};

// A line cap of its own shape, in pen widths: the line's end at the origin, the line coming in
// from below (negative y).
struct PlusLineCap {
    QPainterPath fill;     // filled in the pen's colour
    QPainterPath outline;  // drawn with the pen, solid
    double inset = 0;      // the line stops this far short of its end
};

struct PlusPen {
    double width = 1;
    uint32_t unit = 0;
    int startCap = 0;
    int endCap = 0;
    std::optional<PlusLineCap> customStart, customEnd;  // for the caps marked custom
    // A compound line: pairs of fractions of the width, from one side to the other, that are
    // drawn; empty draws the whole width.
    QVector<double> compound;
    int join = 0;
    double miterLimit = 10;
    int dashStyle = 0;
    QVector<double> dashes;  // in pen widths
    PlusBrush brush;
};

struct PlusFont {
    double emSize = 12;
    uint32_t unit = 0;
    uint32_t style = 0;  // FontStyle bits
    QString family;
};

struct PlusStringFormat {
    uint32_t flags = 0;
    uint32_t align = emfplus::StringAlignmentNear;
    uint32_t lineAlign = emfplus::StringAlignmentNear;  // across lines
};

// A region: a path in world units; infinite covers everything.
struct PlusRegion {
    bool infinite = false;
    QPainterPath path;
};

struct PlusImage {
    QImage bitmap;        // a bitmap, or a metafile drawn (see metafile)
    QByteArray metafile;  // an embedded metafile, drawn when used
    QSizeF size;          // the image's own size in its pixels
};

// How an image is drawn where its source rectangle reaches beyond it.
struct PlusImageAttributes {
    uint32_t wrap = emfplus::WrapModeClamp;
    QColor clamp = Qt::transparent;  // what lies beyond the image when clamped
};

struct PlusObject {
    uint32_t type = 0;  // emfplus::ObjectType
    PlusImageAttributes attributes;
    PlusBrush brush;
    PlusPen pen;
    QPainterPath path;
    PlusRegion region;
    PlusImage image;
    PlusFont font;
    PlusStringFormat format;
};

namespace emfplus {

QColor ReadArgb(ByteReader& r);
QRectF ReadRectF(ByteReader& r);
// A rectangle as records give it: 16-bit integers (compressed) or floats.
QRectF ReadRect(ByteReader& r, bool compressed);
QTransform ReadMatrix(ByteReader& r);
// count points: 16-bit integers (compressed), relative offsets, or floats.
QPolygonF ReadPoints(ByteReader& r, uint32_t count, bool compressed, bool relative);

PlusBrush ReadBrush(ByteReader r);
PlusPen ReadPen(ByteReader r);
PlusLineCap ReadCustomLineCap(ByteReader r);
QPainterPath ReadPath(ByteReader r);
PlusRegion ReadRegion(ByteReader r);
// depth counts the metafiles that hold this one.
PlusImage ReadImage(ByteReader r);
PlusFont ReadFont(ByteReader r);
PlusStringFormat ReadStringFormat(ByteReader r);
PlusImageAttributes ReadImageAttributes(ByteReader r);

}  // namespace emfplus
