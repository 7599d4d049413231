#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>

class TMetafile;

// The SVG document (image/svg+xml) of a metafile drawn into size pixels, its natural size when
// size is empty: its lines, fills, text and clips as SVG's own. A metafile that flood-fills needs
// the pixels it draws on, and goes as one embedded picture of its drawing. Throws
// EInvalidGraphic when the document would pass Limits::kMaxSvgBytes. Fonts are measured: needs a
// QGuiApplication.
QByteArray MetafileToSvg(const TMetafile& metafile, QSize size = QSize());

// An SVG document of size pixels that shows image stretched over it (a bitmap has no vectors).
QByteArray ImageToSvg(const QImage& image, QSize size);
