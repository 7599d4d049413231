#include "TextPlacement.h"

#include <QFontMetricsF>
#include <algorithm>
#include <cmath>

#include "MetafileFont.h"

std::optional<TextPlacement> PlaceText(const SinkText& t, const QTransform& base, bool hardEdges) {
    const QPointF origin = base.map(t.origin);
    const double sx = std::hypot(base.m11(), base.m12());
    const double sy = std::hypot(base.m21(), base.m22());
    const double px = t.pixelHeight * sy;
    if (!(px >= 0.5) || px > 20000 || !(sx > 0) || !(sy > 0)) return std::nullopt;
    TextPlacement p;
    p.font = t.font;
    // Glyphs are drawn at a whole pixel size and scaled to the exact one.
    p.pixelSize = std::max(1, static_cast<int>(std::lround(px)));
    p.font.setPixelSize(p.pixelSize);
    if (hardEdges || t.hardEdges) p.font.setStyleStrategy(QFont::NoAntialias);
    const double ky = px / p.pixelSize;
    const double kx = ky * t.xScale * (sx / sy);
    if (!(kx > 0) || !std::isfinite(kx)) return std::nullopt;
    p.local.translate(origin.x(), origin.y());
    p.local.rotate(-t.angle);
    p.local.scale(kx, ky);

    const QFontMetricsF metrics(p.font);
    // Top and bottom alignment go by the cell of the face the file named.
    const FaceMetrics cell = FaceMetricsOf(t.face, p.font);
    p.ascent = cell.ascent * p.pixelSize;
    p.descent = cell.descent * p.pixelSize;
    QVector<double> advances;
    if (!t.advances.isEmpty()) {
        advances.reserve(t.advances.size());
        for (double a : t.advances) {
            advances.append(a * sx / kx);
            p.width += advances.back();
        }
    } else {
        p.width = metrics.horizontalAdvance(t.text);
    }
    if (t.hAlign == 1) p.x = -p.width;
    if (t.hAlign == 2) p.x = -p.width / 2;
    if (t.vAlign == 0) p.y = p.ascent;
    if (t.vAlign == 1) p.y = -p.descent;
    if (!advances.isEmpty()) {
        // The file spaces the characters: each goes where the file put it.
        double x = p.x;
        const QString& s = t.text;
        p.starts.reserve(s.size());
        for (qsizetype i = 0; i < s.size(); ++i) {
            p.starts.append(x);
            if (i < advances.size()) x += advances[i];
        }
    }
    return p;
}
