/*
 * Plain geometry values for the platform layer: points, half-open rectangles with edge arithmetic,
 * and RGB colours.
 */
#pragma once

#include <algorithm>
#include <cstdint>

namespace scribolta::platform {

struct Point {
    std::int32_t x = 0, y = 0;
    bool operator==(const Point&) const = default;
};

// Four signed edges; right and bottom are exclusive.
struct Rect {
    std::int32_t left = 0, top = 0, right = 0, bottom = 0;

    std::int32_t width() const { return right - left; }
    std::int32_t height() const { return bottom - top; }
    // A rectangle whose right or bottom edge is not past its left or top is empty, even though
    // width() may then be negative.
    bool empty() const { return right <= left || bottom <= top; }
    // For example, {0,0,10,10} contains (9,9) but not (10,0).
    bool contains(Point p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }
    bool intersects(const Rect& o) const {
        // Rectangles that only touch do not intersect: {0,0,10,10} and {10,0,20,10}.
        return !empty() && !o.empty() && left < o.right && o.left < right && top < o.bottom && o.top < bottom;
    }
    Rect united(const Rect& o) const {
        // An empty operand is ignored, so uniting with Rect{} returns the other rectangle.
        if (empty()) return o;
        if (o.empty()) return *this;
        return {std::min(left, o.left), std::min(top, o.top), std::max(right, o.right), std::max(bottom, o.bottom)};
    }
    Rect intersected(const Rect& o) const {
        Rect r{std::max(left, o.left), std::max(top, o.top), std::min(right, o.right), std::min(bottom, o.bottom)};
        // Without any overlap, the result is the all-zero Rect.
        return r.empty() ? Rect{} : r;
    }
    bool operator==(const Rect&) const = default;
};

struct Rgb {
    std::uint8_t r = 0, g = 0, b = 0;
    bool operator==(const Rgb&) const = default;
};

}  // namespace scribolta::platform
