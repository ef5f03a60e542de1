#pragma once
// The pose that strokes bound to one tracked window share. Tracking moves,
// hides and clips the pose; every stroke that refers to it follows without
// being touched itself.

#include <cstdint>

#include "ink/Point.h"

namespace scribolta::ink {

// A screen or window rectangle with signed 32-bit edges.
struct rect {
    std::int32_t Left = 0;
    std::int32_t Top = 0;
    std::int32_t Right = 0;
    std::int32_t Bottom = 0;
    bool operator==(const rect&) const = default;
};

// A rectangle in overlay pixels with 64-bit edges: Min inclusive, Max
// exclusive.
struct ClipRect {
    std::int64_t MinX = 0;
    std::int64_t MinY = 0;
    std::int64_t MaxX = 0;
    std::int64_t MaxY = 0;
    bool operator==(const ClipRect&) const = default;
};

struct inkAnchor {
    // Added to a bound stroke's stored points to get overlay coordinates.
    Point offset;
    // While false, bound strokes are not drawn at all.
    bool visible = false;
    // Bound strokes are drawn only inside this rectangle (the window's client
    // area in overlay coordinates).
    ClipRect clip;

    bool operator==(const inkAnchor&) const = default;
};

}  // namespace scribolta::ink
