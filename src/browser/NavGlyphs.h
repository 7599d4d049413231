#pragma once

#include <QImage>
#include <QPixmap>

enum class TNavGlyph { First, Back, Next, Last };

// A navigation button's glyph as its 16-colour bitmap: light grey background, black shape.
QImage NavGlyphBitmap(TNavGlyph glyph);
// The same with its background (the colour of the bottom-left pixel) transparent.
QPixmap NavGlyph(TNavGlyph glyph);
