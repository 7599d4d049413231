/*
 * Checks a combined clip's element count and returns that path or a one-rectangle path.
 */
#include "ClipLimit.h"

std::optional<QPainterPath> BoundedClip(std::optional<QPainterPath> clip) {
    if (clip && clip->elementCount() > kMaxClipElements) {
        QPainterPath bounds;
        bounds.addRect(clip->boundingRect());
        return bounds;
    }
    return clip;
}
