#pragma once

#include <QFont>
#include <QString>

#include "GdiObjects.h"

// A Qt font for a logical font: its face when the system has it, or a face of the same kind
// (a Japanese face for a Japanese font, serif for serif...). Size is set by the caller.
QFont MakeQFont(const GdiFont& font);

// Em height over cell height (ascent plus descent) of the font: a positive logical font
// height names the cell.
double EmPerCellHeight(const QFont& font);

// Average character width and a text's width at the given em height in pixels.
double AverageCharWidth(const QFont& font, double pixelHeight);
double TextWidth(const QFont& font, double pixelHeight, const QString& text);
