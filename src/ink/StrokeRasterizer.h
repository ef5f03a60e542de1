#pragma once
// Painting strokes onto a raster: width × height 32-bit pixels, rows from the
// top, premultiplied alpha as 0xAARRGGBB (bytes blue, green, red, alpha in
// memory). 0 is fully transparent and colour channels never exceed alpha.
//
// All tools except Text share one anti-aliased, round-capped polyline
// rasterizer; the results are exact to the integer arithmetic described with
// each function, since stored drawings and shared images must look the same
// everywhere.

#include <cstdint>
#include <span>

#include "ink/Stroke.h"

namespace scribolta::ink {

// Ordinary ink is at most 245/255 opaque, so ink drawn over ink stays
// distinguishable; the highlighter is at most 78/255 opaque.
inline constexpr int kInkOpacity = 245;
inline constexpr int kHighlighterOpacity = 78;

// Paints the stroke onto the raster. Nothing is painted when the stroke has
// no points, a coordinate or the width is not finite, width or height is not
// positive, or the raster does not hold exactly width × height pixels. A
// stroke with an anchor is painted only while the anchor is visible, at its
// points plus the anchor's offset, inside the anchor's clip rectangle.
void paintStroke(std::span<std::uint32_t> pixels, int width, int height, const Stroke& stroke);

// Paints a text note's mask with its top-left corner at the first point
// (truncated toward zero), only inside minX ≤ x < maxX, minY ≤ y < maxY (and
// inside the raster). Nothing is painted unless the mask holds exactly
// MaskWidth × MaskHeight bytes, both at least 1.
void paintTextMaskClipped(std::span<std::uint32_t> pixels, int width, int height, int minX,
                          int minY, int maxX, int maxY, const Stroke& stroke);

// The area the strokes' ink can cover, with a margin, taking points as they
// are stored. Without any point: (+inf, +inf, −inf, −inf).
struct InkBounds {
    double minX;
    double minY;
    double maxX;
    double maxY;
};
InkBounds inkBounds(std::span<const Stroke> strokes);

}  // namespace scribolta::ink
