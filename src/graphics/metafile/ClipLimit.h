#pragma once

#include <QPainterPath>
#include <optional>

// Boolean operations on paths grow with their size: a clip past this many elements is kept as
// its bounds.
constexpr int kMaxClipElements = 20000;

// The clip a combination leaves, as the players keep it: itself, or its bounding rectangle when
// it has grown past kMaxClipElements. None (no clip) stays none.
std::optional<QPainterPath> BoundedClip(std::optional<QPainterPath> clip);
