#pragma once

#include <QByteArray>
#include <QSize>
#include <QString>

#include "MetafileSink.h"

class TMetafile;

// Writes what it is given as a placeable Windows metafile: 16-bit coordinates scaled so that
// the frame fits, curves flattened, and whatever a WMF cannot hold drawn as the nearest thing
// it can (clips as rectangles, rotated bitmaps as their bounds, alpha dropped).
class WmfWriterSink : public MetafileSink {
  public:
    // natural: the picture's size in pixels at 96 per inch, which the header keeps.
    explicit WmfWriterSink(QSize natural);

    void Begin(const QRectF& deviceFrame) override;
    void End() override;
    void SetClip(const QPainterPath* clip) override;
    void FillPath(const QPainterPath& path, const SinkBrush& brush) override;
    void StrokePath(const QPainterPath& path, const SinkPen& pen) override;
    void DrawText(const SinkText& text) override;
    void DrawImage(const QImage& image, const QRectF& source, const QPolygonF& target,
                   SinkRop rop) override;
    // Written as it is: the brush selected, then the flood fill from the point.
    void FloodFill(QPointF point, const QColor& color, bool surface,
                   const SinkBrush& brush) override;

    // The finished file; empty before End.
    QByteArray Bytes() const { return out_; }

  private:
    void Record(uint16_t function, const QByteArray& params);
    int16_t X(double x) const;
    int16_t Y(double y) const;
    int16_t Len(double v) const;
    void UsePen(const QByteArray& params);
    void UseBrush(const QByteArray& params);
    void SelectBrush(const SinkBrush& brush);
    void UseFont(const QByteArray& params);
    void UseNullPen();
    void UseNullBrush();
    void SetRop2(SinkRop rop);
    void SetPolyFill(Qt::FillRule rule);
    void SetTextAlign(uint16_t align);
    void SetTextColor(QColor c);
    void SetBk(bool opaque, QColor c);
    void PolyPolygon(const QList<QPolygonF>& polygons);
    void WriteDib(QByteArray& params, const QImage& image);

    QSize natural_;
    QRectF frame_;
    double scaleX_ = 1;
    double scaleY_ = 1;
    int logicalWidth_ = 1;
    int logicalHeight_ = 1;
    int inch_ = 96;
    QByteArray records_;
    QByteArray out_;
    uint32_t maxRecord_ = 0;
    QByteArray pen_, brush_, font_;
    int rop2_ = 13;
    int polyFill_ = 1;
    int textAlign_ = 0;
    QColor textColor_ = Qt::black;
    int bkMode_ = 0;
    QColor bkColor_ = Qt::white;
    bool clipSaved_ = false;
};

// The placeable Windows metafile of an enhanced one: played through the writer.
QByteArray ConvertToPlaceableWmf(const TMetafile& metafile, QSize natural);
