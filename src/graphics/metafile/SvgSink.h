#pragma once

#include <QByteArray>
#include <QHash>
#include <QSize>
#include <QTransform>
#include <optional>

#include "MetafileSink.h"

// Writes the drawing as an SVG document of size pixels, the device frame stretched onto it as
// PainterSink stretches it: outlines stay paths, text stays text (placed glyph by glyph where the
// file gives advances), the file's clips become clip paths and colours keep their transparency.
// Each picture is embedded once however often it is drawn. Raster operations that need the
// pixels below are drawn as a device without them draws them (as PainterSink on a printer);
// flood fills draw nothing.
class SvgSink : public MetafileSink {
  public:
    explicit SvgSink(QSize size);

    void Begin(const QRectF& deviceFrame) override;
    void SetClip(const QPainterPath* clip) override;
    void FillPath(const QPainterPath& path, const SinkBrush& brush) override;
    void StrokePath(const QPainterPath& path, const SinkPen& pen) override;
    void DrawText(const SinkText& text) override;
    void DrawImage(const QImage& image, const QRectF& source, const QPolygonF& target,
                   SinkRop rop) override;

    // The whole document as drawn so far.
    QByteArray Document() const;
    // Whether drawing was dropped because the document reached Limits::kMaxSvgBytes.
    bool Truncated() const { return truncated_; }

  private:
    // Room for bytes more; false (and marked truncated) beyond the limit.
    bool Room(qsizetype bytes);
    // The id of a pattern (hatch or picture) or gradient for brush, defined on first use; empty
    // when the brush draws as its plain colour.
    QByteArray PaintServer(const SinkBrush& brush, const QColor& color);
    // The id of image (the part inside crop, inverted when asked) defined once.
    QByteArray ImageId(const QImage& image, const QRect& crop, bool inverted);

    QSize size_;
    QTransform base_;
    double scale_ = 1;  // output pixels per device unit, the smaller of the two axes
    bool begun_ = false;
    QByteArray body_;
    std::optional<QPainterPath> clip_;
    bool clipOpen_ = false;
    int nextId_ = 0;
    QHash<QByteArray, QByteArray> defined_;  // key of a pattern, gradient or image -> its id
    bool truncated_ = false;
};
