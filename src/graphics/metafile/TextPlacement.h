#pragma once

#include <QFont>
#include <QTransform>
#include <QVector>
#include <optional>

#include "MetafileSink.h"

// Where a sink's run of text goes in output pixels, the same for every sink that draws glyphs:
// the font at a whole pixel size, the transform from the run's own units (origin at the
// reference point, x along the baseline, y down) to output pixels, and in those units where the
// baseline starts and each character begins.
struct TextPlacement {
    QFont font;
    int pixelSize = 1;  // the font's em in pixels
    QTransform local;   // the run's units to output pixels
    double x = 0;       // the start of the baseline
    double y = 0;
    double width = 0;  // the run's advance
    double ascent = 0;
    double descent = 0;
    // Where each UTF-16 unit starts by the file's spacing (a pair is drawn at its first unit's);
    // empty when the font's own advances place the run.
    QVector<double> starts;
};

// Places text drawn through base (device units to output pixels). Empty when the text is too
// small or too large to draw, or its transform is degenerate.
std::optional<TextPlacement> PlaceText(const SinkText& text, const QTransform& base,
                                       bool hardEdges);
