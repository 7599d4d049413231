// Mapping logical coordinates to the device: map modes, window and viewport, world transform,
// and the state that SaveDC keeps.
#include <algorithm>
#include <cmath>

#include "../Limits.h"
#include "MetafilePlayer.h"
#include "PlayerGeometry.h"

using namespace player_geometry;
// Computes the logical-to-device transform on demand and keeps the state it is built from. The
// setters change state_ and invalidate the cached matrix, which is rebuilt here at the next use;
// code that changes these fields must invalidate it too. SaveDC and RestoreDC copy the whole
// state, so a restore also has to refresh the transform and the sink's clip.
const QTransform& MetafilePlayer::Transform() {
    if (transformValid_) return transform_;
    double sx = 1, sy = 1;
    QPointF wo = state_.windowOrg, vo = state_.viewportOrg;
    if (windowToFrame_) {
        // In this mode the window is stretched onto the frame, and the map mode and viewport are
        // ignored.
        sx = frame_.width() / SafeExtent(state_.windowExt.width());
        sy = frame_.height() / SafeExtent(state_.windowExt.height());
        vo = frame_.topLeft();
    } else {
        switch (state_.mapMode) {
            case mapmode::LoMetric:
                sx = pixelsPerMm_ * 0.1;
                // The metric, English and twips modes have y pointing up, hence the negative
                // scale.
                sy = -sx;
                break;
            case mapmode::HiMetric:
                sx = pixelsPerMm_ * 0.01;
                sy = -sx;
                break;
            case mapmode::LoEnglish:
                sx = pixelsPerMm_ * 0.254;
                sy = -sx;
                break;
            case mapmode::HiEnglish:
                sx = pixelsPerMm_ * 0.0254;
                sy = -sx;
                break;
            case mapmode::Twips:
                sx = pixelsPerMm_ * 25.4 / 1440;
                sy = -sx;
                break;
            case mapmode::Isotropic: {
                sx = state_.viewportExt.width() / SafeExtent(state_.windowExt.width());
                sy = state_.viewportExt.height() / SafeExtent(state_.windowExt.height());
                // Both axes take the smaller magnitude but keep their signs: 2 and -3 become 2 and
                // -2.
                const double m = std::min(std::abs(sx), std::abs(sy));
                sx = std::copysign(m, sx);
                sy = std::copysign(m, sy);
                break;
            }
            case mapmode::Anisotropic:
                sx = state_.viewportExt.width() / SafeExtent(state_.windowExt.width());
                sy = state_.viewportExt.height() / SafeExtent(state_.windowExt.height());
                break;
            default:
                break;
        }
    }
    pageMirrorsX_ = sx < 0;
    // Puts the window origin on the viewport origin: with wo 100, vo 10 and sx 2, x 100 maps to 10
    // and 105 to 20.
    QTransform page(sx, 0, 0, sy, vo.x() - wo.x() * sx, vo.y() - wo.y() * sy);
    // Qt applies the left factor first, so the world transform comes before the page mapping.
    transform_ = state_.world * page;
    // An unusable product falls back to the page mapping alone, then to the identity.
    if (!std::isfinite(transform_.determinant()) || !std::isfinite(transform_.dx()) ||
        !std::isfinite(transform_.dy()) || transform_.determinant() == 0)
        transform_ = page.isInvertible() ? page : QTransform();
    transformValid_ = true;
    return transform_;
}

double MetafilePlayer::DeviceScale() {
    // The geometric mean of the axis scales: 2 by 8 gives 4.
    return std::sqrt(std::abs(Transform().determinant()));
}

QPainterPath MetafilePlayer::FrameRect() const {
    // Stands for "everywhere" when a clip must be complemented.
    QPainterPath p;
    // A 200 by 100 frame grows by 1800 on each side.
    const double m = std::max(frame_.width(), frame_.height()) * 4 + 1000;
    p.addRect(frame_.adjusted(-m, -m, m, m));
    return p;
}

Qt::FillRule MetafilePlayer::FillRule() const {
    return state_.polyFillMode == PlayerState::kWinding ? Qt::WindingFill : Qt::OddEvenFill;
}

// ---- state ----

void MetafilePlayer::SaveDC() {
    // At full depth the save is dropped, so a later relative restore reaches an older state.
    if (saved_.size() >= Limits::kMaxMetafileSaveDepth) return;
    saved_.push_back(state_);
}

// Negative n counts back from the latest save, positive n counts from 1 at the oldest. With three
// saved, -1 picks index 2 and 1 picks index 0. Zero or an n out of range changes nothing.
void MetafilePlayer::RestoreDC(int n) {
    size_t target;
    if (n < 0) {
        const size_t back = static_cast<size_t>(-static_cast<int64_t>(n));
        if (back > saved_.size()) return;
        target = saved_.size() - back;
    } else {
        if (n == 0 || static_cast<size_t>(n) > saved_.size()) return;
        target = static_cast<size_t>(n) - 1;
    }
    state_ = saved_[target];
    // Drops the restored entry and those saved after it, so the copy above must come first.
    saved_.resize(target);
    InvalidateTransform();
    ApplyClip();
}

void MetafilePlayer::SetMapMode(int mode) {
    if (mode < mapmode::Text || mode > mapmode::Anisotropic) return;
    state_.mapMode = mode;
    InvalidateTransform();
}

void MetafilePlayer::SetWindowOrg(QPointF p) {
    state_.windowOrg = p;
    InvalidateTransform();
}
void MetafilePlayer::SetWindowExt(QSizeF s) {
    // A zero extent is ignored and the previous one stays.
    if (s.width() == 0 || s.height() == 0) return;
    state_.windowExt = s;
    InvalidateTransform();
}
void MetafilePlayer::SetViewportOrg(QPointF p) {
    state_.viewportOrg = p;
    InvalidateTransform();
}
void MetafilePlayer::SetViewportExt(QSizeF s) {
    if (s.width() == 0 || s.height() == 0) return;
    state_.viewportExt = s;
    InvalidateTransform();
}

void MetafilePlayer::ScaleWindowExt(double xNum, double xDen, double yNum, double yDen) {
    // Zero denominators would divide by zero, and zero numerators would collapse the extent.
    if (xDen == 0 || yDen == 0 || xNum == 0 || yNum == 0) return;
    SetWindowExt(
        QSizeF(state_.windowExt.width() * xNum / xDen, state_.windowExt.height() * yNum / yDen));
}

void MetafilePlayer::ScaleViewportExt(double xNum, double xDen, double yNum, double yDen) {
    if (xDen == 0 || yDen == 0 || xNum == 0 || yNum == 0) return;
    SetViewportExt(QSizeF(state_.viewportExt.width() * xNum / xDen,
                          state_.viewportExt.height() * yNum / yDen));
}

void MetafilePlayer::SetWorldTransform(const QTransform& t) {
    if (!t.isInvertible() || !std::isfinite(t.determinant())) return;
    state_.world = t;
    InvalidateTransform();
}

void MetafilePlayer::ModifyWorldTransform(const QTransform& t, int mode) {
    switch (mode) {
        case mapmode::Identity:
            state_.world = QTransform();
            break;
        case mapmode::LeftMultiply:
            // The new transform acts before the existing world transform here, and after it in
            // RightMultiply.
            SetWorldTransform(t * state_.world);
            return;
        case mapmode::RightMultiply:
            SetWorldTransform(state_.world * t);
            return;
        case mapmode::Set:
            SetWorldTransform(t);
            return;
        default:
            return;
    }
    // Only Identity gets here; the other modes rely on SetWorldTransform to invalidate.
    InvalidateTransform();
}
