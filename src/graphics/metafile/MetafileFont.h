#pragma once

#include <QFont>
#include <QString>
#include <cstdint>

#include "GdiObjects.h"

// A Qt font for a logical font: its face when the system has it, or a face of the same kind
// (a Japanese face for a Japanese font, serif for serif...). Size is set by the caller.
QFont MakeQFont(const GdiFont& font);

// A logical font's weight as a Qt weight: 0 is normal (400), others the nearest of 100..900.
QFont::Weight NearestWeight(int32_t weight);

// A face's ascent, descent and average character width in ems: those of the Windows face the
// picture named when it is one of the common ones, else those of the font drawn.
struct FaceMetrics {
    double ascent = 1;
    double descent = 0;
    double averageWidth = 0;  // 0: not known
};
FaceMetrics FaceMetricsOf(const QString& face, const QFont& drawn);

// Em height over cell height (ascent plus descent): a positive logical font height names the
// cell, a negative one the em.
double EmPerCellHeight(const QString& face, const QFont& drawn);

// The average character width of the named face (a logical font's width is one) and a text's
// width in the font drawn, at the given em height in pixels.
double AverageCharWidth(const QString& face, const QFont& font, double pixelHeight);
double TextWidth(const QFont& font, double pixelHeight, const QString& text);
