// The clip: rectangles, regions and paths combined in device space.
#include <algorithm>
#include <cmath>

#include "../Limits.h"
#include "ClipLimit.h"
#include "ClipMode.h"
#include "MetafilePlayer.h"
#include "PlayerGeometry.h"

using namespace player_geometry;
// ---- clipping ----

void MetafilePlayer::ApplyClip() {
    // A null pointer tells the sink that there is no clip.
    sink_.SetClip(state_.clip ? &*state_.clip : nullptr);
}

void MetafilePlayer::IntersectClipRect(const QRectF& r) {
    QPainterPath p;
    p.addRect(r.normalized());
    QPainterPath device = Transform().map(p);
    SelectClip(&device, clipmode::And);
}

void MetafilePlayer::ExcludeClipRect(const QRectF& r) {
    QPainterPath p;
    p.addRect(r.normalized());
    QPainterPath device = Transform().map(p);
    SelectClip(&device, clipmode::Diff);
}

// Expects region in device space. A null region removes the clip in Copy mode and is ignored in
// the others.
void MetafilePlayer::SelectClip(const QPainterPath* region, int mode) {
    if (!region) {
        if (mode == clipmode::Copy) {
            state_.clip.reset();
            ApplyClip();
        }
        return;
    }
    if (!Finite(region->boundingRect())) return;
    QPainterPath r = *region;
    // Replaces the caller's fill rule, on the copy only.
    r.setFillRule(Qt::WindingFill);
    const std::optional<QPainterPath>& cur = state_.clip;
    std::optional<QPainterPath> result;
    switch (mode) {
        case clipmode::And:
            // No clip means everywhere, so the intersection is the region itself.
            result = cur ? cur->intersected(r) : r;
            break;
        case clipmode::Or:
            // Without a clip result stays unset: everywhere plus a region is still everywhere.
            if (cur) result = cur->united(r);
            break;
        case clipmode::Xor: {
            // The complement needs a finite shape, so FrameRect stands in for a missing clip. A
            // clip over 0 to 100 and a region over 50 to 150 leave 0 to 50 and 100 to 150.
            QPainterPath base = cur ? *cur : FrameRect();
            result = base.united(r).subtracted(base.intersected(r));
            break;
        }
        case clipmode::Diff:
            result = (cur ? *cur : FrameRect()).subtracted(r);
            break;
        case clipmode::Copy:
            result = r;
            break;
        default:
            return;
    }
    state_.clip = BoundedClip(std::move(result));
    ApplyClip();
}

void MetafilePlayer::OffsetClip(QPointF offset) {
    if (!state_.clip) return;
    // Subtracting the mapped origin removes the translation: at scale 2, an offset of 5 moves the
    // clip by 10.
    const QPointF d = Map(offset) - Map(QPointF(0, 0));
    if (!std::isfinite(d.x()) || !std::isfinite(d.y())) return;
    state_.clip->translate(d);
    ApplyClip();
}
