#pragma once

#include <QPainter>
#include <QTransform>
#include <optional>

#include "MetafileSink.h"

// Draws into a QPainter, the device frame stretched onto a target rectangle, antialiased unless
// told to draw hard edges.
class PainterSink : public MetafileSink {
  public:
    enum class Edges { Antialiased, Hard };
    PainterSink(QPainter& painter, const QRectF& target, Edges edges = Edges::Antialiased);
    ~PainterSink() override;

    void Begin(const QRectF& deviceFrame) override;
    void End() override;
    void SetClip(const QPainterPath* clip) override;
    void FillPath(const QPainterPath& path, const SinkBrush& brush) override;
    void StrokePath(const QPainterPath& path, const SinkPen& pen) override;
    void DrawText(const SinkText& text) override;
    void DrawImage(const QImage& image, const QRectF& source, const QPolygonF& target,
                   SinkRop rop) override;
    // Reads and fills the pixels when the painter draws into a 32-bit image; draws nothing on
    // other devices.
    void FloodFill(QPointF point, const QColor& color, bool surface,
                   const SinkBrush& brush) override;
    // Whether FloodFill can read the pixels of what the painter draws into.
    static bool HoldsPixels(const QPainter& painter);
    // The drawing's size against the picture's natural size (below 1: drawn small). A line a
    // pixel wide at the natural size then covers no more than that pixel scaled down, so that
    // the small drawing looks like the natural one reduced, not like a web of one-pixel lines.
    void SetNaturalScale(double scale) { naturalScale_ = scale; }

  private:
    bool ApplyRop(SinkRop rop, QColor& color);
    void ResetState();
    // Sets the clip that SetClip gave on a painter whose device is the painter's own moved by
    // offset.
    void ClipPainter(QPainter& painter, QPoint offset) const;
    // Paints path with the brush (in the colour that the raster operation chose).
    static void PaintBrush(QPainter& painter, const QPainterPath& path, const SinkBrush& brush,
                           const QColor& color);

    QPainter& painter_;
    QRectF target_;
    QTransform base_;
    QTransform outerTransform_;
    std::optional<QPainterPath> outerClip_;
    std::optional<QPainterPath> clip_;
    double naturalScale_ = 1;
    bool hardEdges_ = false;
    bool begun_ = false;
};
