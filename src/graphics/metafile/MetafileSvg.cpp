/*
 * Writes SVG by drawing into an SvgSink and taking its document once the sink has ended. A
 * metafile without flood fills is played straight into the sink; one with them is first painted
 * into an image, which is then embedded.
 */
#include "MetafileSvg.h"

#include <QPainter>

#include "../Exception.h"
#include "../Limits.h"
#include "SvgSink.h"
#include "TMetafile.h"

namespace {

QByteArray Finished(const SvgSink& sink) {
    if (sink.Truncated())
        throw EInvalidGraphic(QStringLiteral("the picture is too large as an SVG document"));
    return sink.Document();
}

}  // namespace

QByteArray ImageToSvg(const QImage& image, QSize size) {
    SvgSink sink(size);
    // The frame is at least one pixel each way, even for an empty size.
    const QRectF frame(QPointF(0, 0), QSizeF(size.expandedTo(QSize(1, 1))));
    sink.Begin(frame);
    if (!image.isNull())
        sink.DrawImage(image, QRectF(image.rect()),
                       QPolygonF({frame.topLeft(), frame.topRight(), frame.bottomLeft()}),
                       SinkRop::Copy);
    sink.End();
    return Finished(sink);
}

QByteArray MetafileToSvg(const TMetafile& metafile, QSize size) {
    if (size.isEmpty()) size = QSize(metafile.Width(), metafile.Height());
    if (!metafile.FloodFills()) {
        SvgSink sink(size);
        metafile.Play(sink);
        sink.End();
        return Finished(sink);
    }
    // Widening before multiplying keeps the product from overflowing int.
    if (static_cast<uint64_t>(size.width()) * static_cast<uint64_t>(size.height()) >
        Limits::kMaxMetafileDrawPixels)
        throw EInvalidGraphic(QStringLiteral("the metafile is too large to draw at this size"));
    QImage drawn(size, QImage::Format_ARGB32_Premultiplied);
    if (drawn.isNull()) throw EInvalidGraphic(QStringLiteral("out of memory"));
    drawn.fill(Qt::white);
    {
        QPainter painter(&drawn);
        metafile.StretchDraw(painter, QRectF(QPointF(0, 0), QSizeF(size)));
    }
    return ImageToSvg(drawn, size);
}
