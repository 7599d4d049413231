// The EMF+ clip: combined in device space, kept within bounds.
#include <cmath>

#include "ClipLimit.h"
#include "EmfPlusPlayer.h"
#include "EmfPlusRecordType.h"
#include "MetafilePlayer.h"

using namespace emfplus;

// The clip, set from rectangles, paths and regions, or moved.
bool EmfPlusPlayer::PlayClipRecord(uint16_t type, uint16_t flags, ByteReader& r) {
    const uint32_t objectId = flags & FlagObjectId;
    switch (type) {
        case emfplus::ResetClip:
            // An empty optional means no clip at all, unlike an empty path, which lets nothing
            // through.
            state_.clip.reset();
            ApplyClip();
            break;
        case emfplus::SetClipRect: {
            QPainterPath path;
            path.addRect(ReadRectF(r).normalized());
            SetClip(&path, false, CombineModeOf(flags));
            break;
        }
        case emfplus::SetClipPath:
            if (const PlusObject* o = Object(objectId, ObjectPath))
                SetClip(&o->path, false, CombineModeOf(flags));
            break;
        case emfplus::SetClipRegion:
            if (const PlusObject* o = Object(objectId, ObjectRegion))
                SetClip(&o->region.path, o->region.infinite, CombineModeOf(flags));
            break;
        case emfplus::OffsetClip: {
            const double dx = r.F32(), dy = r.F32();
            // Without a clip there is nothing to move.
            if (!state_.clip || !std::isfinite(dx) || !std::isfinite(dy)) break;
            const QTransform t = DeviceTransform();
            // The clip is already in device space, so the offset is mapped as a vector:
            // subtracting the mapped origin removes the translation. Under a scale of 2, (5, 0)
            // moves it by 10 pixels.
            state_.clip->translate(t.map(QPointF(dx, dy)) - t.map(QPointF(0, 0)));
            ApplyClip();
            break;
        }
        default:
            return false;
    }
    return true;
}

void EmfPlusPlayer::ApplyClip() {
    // A null pointer stands for no clip.
    gdi_.SetDeviceClip(state_.clip ? &*state_.clip : nullptr);
}

void EmfPlusPlayer::SetClip(const QPainterPath* world, bool infinite, uint32_t mode) {
    QPainterPath d;
    if (world) {
        // Mapped with the transform of this moment; later transform changes leave the clip where
        // it is.
        d = DeviceTransform().map(*world);
        d.setFillRule(Qt::WindingFill);
    }
    const std::optional<QPainterPath>& cur = state_.clip;
    // Stands in for a missing clip or an infinite region where the operation needs a real path to
    // work on.
    const QPainterPath everything = gdi_.FrameRect();
    std::optional<QPainterPath> result;
    switch (mode) {
        case CombineReplace:
            if (!infinite) result = d;
            break;
        case CombineIntersect:
            // An infinite operand leaves the clip as it was, and with no clip yet the new path
            // becomes the clip.
            result = infinite ? cur : cur ? cur->intersected(d) : d;
            break;
        case CombineUnion:
            // If either side is unlimited, so is the union, and result stays empty.
            if (!infinite && cur) result = cur->united(d);
            break;
        case CombineXor: {
            const QPainterPath base = cur ? *cur : everything;
            const QPainterPath other = infinite ? everything : d;
            result = base.united(other).subtracted(base.intersected(other));
            break;
        }
        case CombineExclude:
            result = infinite ? QPainterPath() : (cur ? *cur : everything).subtracted(d);
            break;
        case CombineComplement:
            // What is new and outside the current clip; with no clip yet that is nothing within
            // the frame.
            result = (infinite ? everything : d).subtracted(cur ? *cur : everything);
            break;
        default:
            // An unknown mode leaves the clip untouched.
            return;
    }
    state_.clip = BoundedClip(std::move(result));
    ApplyClip();
}
