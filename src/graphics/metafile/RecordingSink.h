#pragma once

#include <QString>
#include <QStringList>

#include "MetafileSink.h"

// Keeps every drawing call as a line of text, coordinates in device space rounded to 0.01, so
// that tests can assert on the calls, their order and where they land.
class RecordingSink : public MetafileSink {
  public:
    void Begin(const QRectF& deviceFrame) override;
    void SetClip(const QPainterPath* clip) override;
    void FillPath(const QPainterPath& path, const SinkBrush& brush) override;
    void StrokePath(const QPainterPath& path, const SinkPen& pen) override;
    void DrawText(const SinkText& text) override;
    void DrawImage(const QImage& image, const QRectF& source, const QPolygonF& target,
                   SinkRop rop) override;
    void FloodFill(QPointF point, const QColor& color, bool surface,
                   const SinkBrush& brush) override;

    const QStringList& Calls() const { return calls_; }
    // The calls whose text starts with prefix.
    QStringList Matching(const QString& prefix) const;

    static QString Describe(const QPainterPath& path);

  private:
    QStringList calls_;
};
