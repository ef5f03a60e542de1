#pragma once
// What the toolbar's looks need to paint a window or an owner-drawn button,
// in the window's pixels. The desktop implements it on its toolkit; tests
// record the calls.

#include <cstdint>
#include <span>
#include <string_view>

#include "platform/Geometry.h"

namespace scribolta::platform {

class Painter {
public:
    virtual ~Painter() = default;

    virtual void fillRect(const Rect& r, Rgb color) = 0;
    // Filled and outlined with a 1-pixel pen; corner is the ellipse size of
    // the rounded corners.
    virtual void fillRoundRect(const Rect& r, int corner, Rgb fill, Rgb outline) = 0;
    // Only the outline of a rounded rectangle, with a pen of the given width
    // kept inside the rectangle.
    virtual void roundRectOutline(const Rect& r, int corner, Rgb color, int penWidth) = 0;
    // A circle around a centre: filled when fill is set, outlined with a
    // 1-pixel pen.
    virtual void circle(Point center, int radius, const Rgb* fill, Rgb outline) = 0;
    virtual void polyline(std::span<const Point> points, Rgb color, int penWidth) = 0;
    // Text on one line, centred vertically; horizontally centred or from the left.
    enum class Align { Left, Center };
    virtual void text(const Rect& r, std::string_view utf8, Rgb color, int fontPixelHeight, Align align) = 0;
    // Opaque 0xFFRRGGBB pixels stretched into the destination rectangle.
    virtual void image(const Rect& dest, std::span<const std::uint32_t> pixels, int width, int height) = 0;
    // The program's large icon at the given square.
    virtual void programIcon(const Rect& dest) = 0;
    virtual void focusRect(const Rect& r) = 0;
};

}  // namespace scribolta::platform
