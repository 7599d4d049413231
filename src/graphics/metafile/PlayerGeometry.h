#pragma once

#include <QPointF>
#include <QRectF>
#include <cmath>

// Checks and measures that the parts of the player share. Coordinates come from files: anything
// beyond these bounds is not drawn.
namespace player_geometry {

constexpr double kMaxCoordinate = 1e8;

inline bool Finite(const QRectF& r) {
    return std::isfinite(r.left()) && std::isfinite(r.top()) && std::isfinite(r.right()) &&
           std::isfinite(r.bottom()) && std::abs(r.left()) < kMaxCoordinate &&
           std::abs(r.right()) < kMaxCoordinate && std::abs(r.top()) < kMaxCoordinate &&
           std::abs(r.bottom()) < kMaxCoordinate;
}

inline double SafeExtent(double v) {
    return (std::isfinite(v) && std::abs(v) > 1e-9) ? v : 1.0;
}

// The parametric angle (degrees, counterclockwise with y down) at which the line from the
// centre of box towards p meets the ellipse.
inline double EllipseAngle(const QRectF& box, QPointF p) {
    const QPointF c = box.center();
    const double rx = std::max(std::abs(box.width()) / 2, 1e-9);
    const double ry = std::max(std::abs(box.height()) / 2, 1e-9);
    return std::atan2(-(p.y() - c.y()) / ry, (p.x() - c.x()) / rx) * 180.0 / M_PI;
}

}  // namespace player_geometry
