#pragma once

#include <QIcon>
#include <QImage>
#include <QPixmap>

enum class TNavGlyph { First, Back, Next, Last };

// A navigation button's glyph as its 16-colour bitmap: light grey background, black shape.
QImage NavGlyphBitmap(TNavGlyph glyph);
// The same with its background (the colour of the bottom-left pixel) transparent.
QPixmap NavGlyph(TNavGlyph glyph);
// The shape of a disabled button: in the shadow grey, over a white copy one pixel down and
// right, so that it reads as etched into the button rather than as a lighter black.
QPixmap DisabledNavGlyph(TNavGlyph glyph);
// The glyph with its disabled form, as the button shows them.
QIcon NavGlyphIcon(TNavGlyph glyph);
