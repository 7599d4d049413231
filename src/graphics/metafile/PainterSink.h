#pragma once

#include <QPainter>
#include <QTransform>
#include <optional>

#include "MetafileSink.h"

// Draws into a QPainter, the device frame stretched onto a target rectangle, antialiased.
class PainterSink : public MetafileSink {
  public:
    PainterSink(QPainter& painter, const QRectF& target);
    ~PainterSink() override;

    void Begin(const QRectF& deviceFrame) override;
    void End() override;
    void SetClip(const QPainterPath* clip) override;
    void FillPath(const QPainterPath& path, const SinkBrush& brush) override;
    void StrokePath(const QPainterPath& path, const SinkPen& pen) override;
    void DrawText(const SinkText& text) override;
    void DrawImage(const QImage& image, const QRectF& source, const QPolygonF& target,
                   SinkRop rop) override;

  private:
    bool ApplyRop(SinkRop rop, QColor& color);
    void ResetState();

    QPainter& painter_;
    QRectF target_;
    QTransform base_;
    QTransform outerTransform_;
    std::optional<QPainterPath> outerClip_;
    bool begun_ = false;
};
