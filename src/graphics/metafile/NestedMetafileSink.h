#pragma once

#include <QPainterPath>
#include <QTransform>
#include <optional>

#include "MetafileSink.h"

// Passes a nested metafile's drawing on to the outer sink, mapped from the nested device space
// onto the outer one and clipped by the outer clip.
class NestedMetafileSink : public MetafileSink {
  public:
    NestedMetafileSink(MetafileSink& outer, const QTransform& t,
                       const std::optional<QPainterPath>& clip);
    void Begin(const QRectF&) override { SetClip(nullptr); }
    void SetClip(const QPainterPath* clip) override;
    void FillPath(const QPainterPath& path, const SinkBrush& brush) override;
    void StrokePath(const QPainterPath& path, const SinkPen& pen) override;
    void DrawText(const SinkText& text) override;
    void DrawImage(const QImage& image, const QRectF& source, const QPolygonF& target,
                   SinkRop rop) override;

  private:
    MetafileSink& outer_;
    QTransform t_;
    std::optional<QPainterPath> clip_;
    double sx_ = 1, sy_ = 1, angle_ = 0;
};
