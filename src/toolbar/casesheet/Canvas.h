#pragma once
// A small vector canvas for the case sheet generator: shapes are signed
// distance functions in design units (negative inside), painted with
// anti-aliased edges through a view that maps units to sheet pixels.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

namespace scribolta::casesheet {

struct Vec {
    double x = 0, y = 0;
};

struct Color {
    double r = 0, g = 0, b = 0;  // 0 to 255
};

Color mix(Color a, Color b, double t);
Color shade(Color c, double factor);  // darker below 1, lighter above

// A shape: the signed distance from a point, negative inside, and the box
// that holds it (anything outside the box is not painted).
struct Shape {
    std::function<double(Vec)> distance;
    double x0, y0, x1, y1;
};

Shape roundRect(double x0, double y0, double x1, double y1, double radius);
Shape circle(Vec center, double radius);
Shape ellipse(Vec center, double rx, double ry);
Shape capsule(Vec a, Vec b, double radius);
Shape polygon(std::vector<Vec> points);
// The band of the given width centred on a shape's edge.
Shape outline(const Shape& shape, double width);
Shape intersect(const Shape& a, const Shape& b);
Shape subtract(const Shape& a, const Shape& cut);

using Paint = std::function<Color(Vec)>;
Paint solid(Color c);
// From `top` at y0 to `bottom` at y1, clamped outside.
Paint vertical(double y0, Color top, double y1, Color bottom);
Paint horizontal(double x0, Color left, double x1, Color right);
// A paint with a fine woven texture, as fabric shows it.
Paint woven(Paint base, double strength);

class Canvas {
  public:
    Canvas(int width, int height, Color background);

    // Design units to pixels: pixel = origin + unit * scale.
    struct View {
        double ox, oy, sx, sy;
    };
    void setView(View v) { view_ = v; }

    // Paints the shape with the paint at the given opacity; `softness`
    // widens the edge (in units) for shadows and glows.
    void fill(const Shape& shape, const Paint& paint, double opacity = 1, double softness = 0);

    int width() const { return width_; }
    int height() const { return height_; }
    // 8-bit RGB, rows from the top.
    std::vector<std::uint8_t> rgb() const;

  private:
    int width_, height_;
    std::vector<Color> pixels_;
    View view_{0, 0, 1, 1};
};

}  // namespace scribolta::casesheet
