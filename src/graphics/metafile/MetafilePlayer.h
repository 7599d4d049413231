#pragma once

#include <QImage>
#include <QPainterPath>
#include <QPolygonF>
#include <QRectF>
#include <QString>
#include <QVector>
#include <vector>

#include "../Background.h"
#include "GdiObjects.h"
#include "MetafileSink.h"
#include "PlayerState.h"

// The device context that the WMF and EMF record decoders drive: it holds the drawing state,
// maps logical coordinates to device space and sends the drawing to a sink. Every input here
// comes from a file: indices are checked, work is bounded, nothing throws.
class MetafilePlayer {
  public:
    // For an enhanced metafile: device pixels per millimetre of the reference device.
    MetafilePlayer(MetafileSink& sink, const QRectF& deviceFrame, double pixelsPerMm);

    // Windows metafiles map their window onto the whole frame, whatever their map mode.
    void SetWindowToFrame(bool on) {
        windowToFrame_ = on;
        InvalidateTransform();
    }
    void Finish();
    // False once the drawing budget is spent, or background work is told to stop; the decoders
    // stop then, within a record.
    bool Alive() const { return alive_ && !Background::StopRequested(); }

    PlayerState& State() { return state_; }
    void InvalidateTransform() { transformValid_ = false; }
    const QTransform& Transform();
    QPointF Map(QPointF p) { return Transform().map(p); }

    // State.
    void SaveDC();
    void RestoreDC(int relative);
    void SetMapMode(int mode);
    void SetWindowOrg(QPointF p);
    void SetWindowExt(QSizeF s);
    void SetViewportOrg(QPointF p);
    void SetViewportExt(QSizeF s);
    void ScaleWindowExt(double xNum, double xDen, double yNum, double yDen);
    void ScaleViewportExt(double xNum, double xDen, double yNum, double yDen);
    void SetWorldTransform(const QTransform& t);
    void ModifyWorldTransform(const QTransform& t, int mode);

    // Objects. Indices come from the file and are checked here.
    void PutObject(uint32_t index, GdiObject object);
    // The lowest free slot, as WMF numbering works; -1 when the table is full.
    int AddObject(GdiObject object);
    void SelectObject(uint32_t index);
    void SelectStockObject(uint32_t id);
    void DeleteObject(uint32_t index);
    const GdiObject* Object(uint32_t index) const;
    // The brush that an index names, a stock brush when its high bit is set; false when it
    // names no brush.
    bool BrushAt(uint32_t index, GdiBrush& brush);

    // Clipping. Rectangles are logical; regions are given in device space.
    void IntersectClipRect(const QRectF& r);
    void ExcludeClipRect(const QRectF& r);
    void SelectClip(const QPainterPath* deviceRegion, int mode);
    void OffsetClip(QPointF logicalOffset);
    void SetMetaRegion() {}

    // Drawing, in logical coordinates.
    void MoveTo(QPointF p);
    void LineTo(QPointF p);
    void Polyline(const QPolygonF& points);
    void PolylineTo(const QPolygonF& points);
    void Polygon(const QPolygonF& points);
    void PolyPolygon(const QVector<QPolygonF>& polygons);
    void PolyPolyline(const QVector<QPolygonF>& polylines);
    void PolyBezier(const QPolygonF& points);
    void PolyBezierTo(const QPolygonF& points);
    void PolyDraw(const QPolygonF& points, const QVector<uint8_t>& types);
    void Rectangle(const QRectF& r);
    void RoundRect(const QRectF& r, QSizeF corner);
    void Ellipse(const QRectF& r);
    enum class ArcKind { Arc, Chord, Pie, ArcTo };
    void Arc(const QRectF& box, QPointF start, QPointF end, ArcKind kind);
    void AngleArc(QPointF center, double radius, double startDeg, double sweepDeg);
    void SetPixel(QPointF p, const QColor& color);
    // Fills from a point with the brush: the area of the colour (surface) or up to it (border).
    void FloodFill(QPointF p, const QColor& color, bool surface);

    // Paths.
    void BeginPath();
    void EndPath();
    void AbortPath();
    void CloseFigure();
    void FillPath();
    void StrokePath();
    void StrokeAndFillPath();
    void SelectClipPath(int mode);
    void FlattenPath();
    void WidenPath();

    // Regions, in logical units.
    void FillRegion(const QPainterPath& region, const GdiBrush& brush);
    void PaintRegion(const QPainterPath& region) { FillRegion(region, state_.brush); }
    void FrameRegion(const QPainterPath& region, const GdiBrush& brush, QSizeF logicalSize);
    void InvertRegion(const QPainterPath& region);

    // Text: raw bytes in the font's charset, or UTF-16; dx in logical units (may be empty).
    void TextOutBytes(QPointF p, const QByteArray& bytes, const QVector<double>& dx,
                      uint32_t options, const QRectF* rect);
    void TextOutUnicode(QPointF p, const QString& text, const QVector<double>& dx, uint32_t options,
                        const QRectF* rect);

    // Bitmaps. dest is logical; source in the image's pixels; rop is a ternary raster operation.
    void Blt(const QImage& image, const QRectF& source, const QRectF& dest, uint32_t rop);
    // A bitmap drawn through an explicit logical parallelogram (PlgBlt).
    void BltTo(const QImage& image, const QRectF& source, const QPolygonF& logicalTarget,
               uint32_t rop);
    void AlphaBlend(const QImage& image, const QRectF& source, const QRectF& dest,
                    int constantAlpha);
    void PatBlt(const QRectF& dest, uint32_t rop);
    void GradientRect(const QRectF& r, const QColor& c1, const QColor& c2, bool vertical);
    void GradientTriangle(const QPolygonF& tri, const QColor (&colors)[3]);

    // Drawing already in device space, for EMF+: checked and budgeted like the rest.
    void FillDevicePath(const QPainterPath& path, const SinkBrush& brush);
    void StrokeDevicePath(const QPainterPath& path, const SinkPen& pen);
    void DrawDeviceText(const SinkText& text, const QRectF& deviceBounds);
    void DrawDeviceImage(const QImage& image, const QRectF& source, const QPolygonF& target);
    // A clip in device space that bypasses the GDI state (null: none); RestoreClip puts the GDI
    // clip back.
    void SetDeviceClip(const QPainterPath* clip);
    void RestoreClip() { ApplyClip(); }
    const QRectF& Frame() const { return frame_; }
    // The sink itself, for a metafile drawn inside this one by its own player and budget.
    MetafileSink& Sink() { return sink_; }
    // A rectangle far larger than the frame: "everywhere" when a clip is complemented.
    QPainterPath FrameRect() const;

  private:
    void PushPath(const QPainterPath& devicePath, bool closed);
    void DrawShape(const QPainterPath& logicalPath, bool closed);
    void FillDevice(const QPainterPath& path, const GdiBrush& brush);
    void StrokeDevice(const QPainterPath& path);
    // Counts a drawing against the budget; weight says how many plain fills of its bounds it
    // costs.
    bool Spend(const QRectF& deviceBounds, size_t points, double weight = 1);
    SinkPen MakePen();
    bool MakeBrush(const GdiBrush& brush, SinkBrush& out);
    SinkRop Rop2() const;
    void ApplyClip();
    void TextOut(QPointF p, const QString& text, const QVector<double>& dxPerChar, uint32_t options,
                 const QRectF* rect);
    double DeviceScale();
    Qt::FillRule FillRule() const;

    MetafileSink& sink_;
    QRectF frame_;
    double pixelsPerMm_;
    bool windowToFrame_ = false;
    PlayerState state_;
    std::vector<PlayerState> saved_;
    std::vector<GdiObject> objects_;
    QTransform transform_;
    bool transformValid_ = false;
    bool pageMirrorsX_ = false;
    bool inPath_ = false;
    QPainterPath path_;
    bool alive_ = true;
    double coverage_ = 0;
    uint64_t points_ = 0;
    uint64_t operations_ = 0;
};
