/*
 * Implements the case sheet's vector canvas. Shape builders return a signed-distance closure with
 * a bounding box, combinators wrap those closures, and paints map a point to a colour. Canvas
 * keeps one floating-point colour per pixel. setView must come before fill, which blends each
 * shape over what is already there, so later fills cover earlier ones; rgb converts the result to
 * bytes.
 */
#include "Canvas.h"

namespace scribolta::casesheet {

namespace {

double length(Vec v) {
    return std::hypot(v.x, v.y);
}

// A repeatable value in [0, 1) for an integer cell, so that textures come
// out the same on every build.
double hash(int x, int y) {
    // Unsigned arithmetic wraps, so negative cells and overflow are well defined; the low 16 bits
    // over 65536 give a value in [0, 1).
    std::uint32_t h =
        static_cast<std::uint32_t>(x) * 374761393u + static_cast<std::uint32_t>(y) * 668265263u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return static_cast<double>((h ^ (h >> 16)) & 0xFFFFu) / 65536.0;
}

}  // namespace

Color mix(Color a, Color b, double t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

Color shade(Color c, double f) {
    // Factors up to 1 scale each channel. Above 1, f − 1 is the share of white, capped at 1, so
    // 1.3 moves 30 % toward white and 2 or more gives white.
    if (f <= 1) return {c.r * f, c.g * f, c.b * f};
    double t = std::min(1.0, f - 1);
    return mix(c, {255, 255, 255}, t);
}

Shape roundRect(double x0, double y0, double x1, double y1, double r) {
    Vec c{(x0 + x1) / 2, (y0 + y1) / 2};
    Vec half{(x1 - x0) / 2, (y1 - y0) / 2};
    // A radius larger than half a side is cut down, so a square with a huge radius becomes a
    // circle.
    r = std::min({r, half.x, half.y});
    return {[=](Vec p) {
                // q is the offset beyond the box shrunk by r: for the square 0–10 with r 2 and
                // point (15, 5), q = (7, −3) and the result is 7 + 0 − 2 = 5.
                Vec q{std::abs(p.x - c.x) - half.x + r, std::abs(p.y - c.y) - half.y + r};
                Vec out{std::max(q.x, 0.0), std::max(q.y, 0.0)};
                return length(out) + std::min(std::max(q.x, q.y), 0.0) - r;
            },
            x0, y0, x1, y1};
}

Shape circle(Vec c, double r) {
    return {[=](Vec p) {
                return length({p.x - c.x, p.y - c.y}) - r;
            },
            c.x - r, c.y - r, c.x + r, c.y + r};
}

Shape ellipse(Vec c, double rx, double ry) {
    // Scaled distance: exact on the axes, close enough elsewhere for edges
    // one pixel wide.
    double k = std::min(rx, ry);
    return {[=](Vec p) {
                return (length({(p.x - c.x) / rx, (p.y - c.y) / ry}) - 1) * k;
            },
            c.x - rx, c.y - ry, c.x + rx, c.y + ry};
}

Shape capsule(Vec a, Vec b, double r) {
    return {[=](Vec p) {
                Vec pa{p.x - a.x, p.y - a.y}, ba{b.x - a.x, b.y - a.y};
                // Projects p onto segment ab, clamped to the ends, so the nearest point always
                // lies on the segment.
                double t =
                    std::clamp((pa.x * ba.x + pa.y * ba.y) / (ba.x * ba.x + ba.y * ba.y), 0.0, 1.0);
                return length({pa.x - ba.x * t, pa.y - ba.y * t}) - r;
            },
            std::min(a.x, b.x) - r, std::min(a.y, b.y) - r, std::max(a.x, b.x) + r,
            std::max(a.y, b.y) + r};
}

Shape polygon(std::vector<Vec> v) {
    double x0 = v[0].x, y0 = v[0].y, x1 = x0, y1 = y0;
    for (Vec p : v) {
        x0 = std::min(x0, p.x), y0 = std::min(y0, p.y);
        x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
    }
    return {[v](Vec p) {
                double d = 1e18;
                bool inside = false;
                // j trails i by one, starting at the last vertex, so the closing edge is included.
                for (std::size_t i = 0, j = v.size() - 1; i < v.size(); j = i++) {
                    Vec e{v[j].x - v[i].x, v[j].y - v[i].y}, w{p.x - v[i].x, p.y - v[i].y};
                    double t =
                        std::clamp((w.x * e.x + w.y * e.y) / (e.x * e.x + e.y * e.y), 0.0, 1.0);
                    d = std::min(d, length({w.x - e.x * t, w.y - e.y * t}));
                    // Even-odd crossing test along a ray towards +x; the division only runs for
                    // edges that straddle p.y, whose ends therefore differ in y.
                    if ((v[i].y > p.y) != (v[j].y > p.y) &&
                        p.x < (v[j].x - v[i].x) * (p.y - v[i].y) / (v[j].y - v[i].y) + v[i].x)
                        inside = !inside;
                }
                return inside ? -d : d;
            },
            x0, y0, x1, y1};
}

Shape outline(const Shape& s, double width) {
    auto d = s.distance;
    double h = width / 2;
    return {[d, h](Vec p) { return std::abs(d(p)) - h; }, s.x0 - h, s.y0 - h, s.x1 + h, s.y1 + h};
}

Shape intersect(const Shape& a, const Shape& b) {
    auto da = a.distance, db = b.distance;
    return {[da, db](Vec p) { return std::max(da(p), db(p)); }, std::max(a.x0, b.x0),
            std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1)};
}

Shape subtract(const Shape& a, const Shape& cut) {
    auto da = a.distance, dc = cut.distance;
    // Taking the max with the negated cut removes the cut's inside; the box stays a's, since
    // cutting can only shrink the shape.
    return {[da, dc](Vec p) { return std::max(da(p), -dc(p)); }, a.x0, a.y0, a.x1, a.y1};
}

Paint solid(Color c) {
    return [c](Vec) { return c; };
}

Paint vertical(double y0, Color top, double y1, Color bottom) {
    return [=](Vec p) { return mix(top, bottom, std::clamp((p.y - y0) / (y1 - y0), 0.0, 1.0)); };
}

Paint horizontal(double x0, Color left, double x1, Color right) {
    return [=](Vec p) { return mix(left, right, std::clamp((p.x - x0) / (x1 - x0), 0.0, 1.0)); };
}

Paint woven(Paint base, double strength) {
    return [base, strength](Vec p) {
        // Threads about a third of a unit apart, crossing at right angles,
        // with a little irregularity per cell.
        double warp = std::sin(p.x * 9.0) * std::sin(p.y * 9.0);
        double grain =
            hash(static_cast<int>(std::floor(p.x * 3)), static_cast<int>(std::floor(p.y * 3)));
        // With warp in [−1, 1] and grain − 0.5 in [−0.5, 0.5), the factor spans 1 − 0.9·strength
        // to 1 + 0.7·strength. So strength 0.2 gives 0.82 to 1.14, darker on average.
        return shade(base(p), 1 + strength * (0.6 * warp + 0.4 * (grain - 0.5)) - strength * 0.1);
    };
}

Canvas::Canvas(int width, int height, Color background)
    : width_(width),
      height_(height),
      pixels_(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), background) {}

void Canvas::fill(const Shape& shape, const Paint& paint, double opacity, double softness) {
    const View& v = view_;
    // Units per pixel, for an edge one pixel wide whatever the view's scale.
    double unitsPerPixel = 1 / std::min(v.sx, v.sy);
    double edge = std::max(unitsPerPixel, softness);
    int px0 = std::max(0, static_cast<int>(std::floor(v.ox + (shape.x0 - edge) * v.sx)));
    int py0 = std::max(0, static_cast<int>(std::floor(v.oy + (shape.y0 - edge) * v.sy)));
    // The box is grown by the edge and clamped to the canvas; the +1 keeps the pixel that holds
    // the box's far edge.
    int px1 = std::min(width_, static_cast<int>(std::ceil(v.ox + (shape.x1 + edge) * v.sx)) + 1);
    int py1 = std::min(height_, static_cast<int>(std::ceil(v.oy + (shape.y1 + edge) * v.sy)) + 1);
    for (int y = py0; y < py1; ++y) {
        for (int x = px0; x < px1; ++x) {
            Vec p{(x + 0.5 - v.ox) / v.sx, (y + 0.5 - v.oy) / v.sy};
            double d = shape.distance(p);
            // Coverage ramps linearly across one edge width centred on the boundary: d = 0 gives
            // 0.5 and d = −edge/2 gives 1. For example, at sx = sy = 2 the edge is 0.5, and d =
            // −0.1 gives 0.7.
            double cover = std::clamp(0.5 - d / edge, 0.0, 1.0);
            if (cover <= 0) continue;
            Color& dst = pixels_[static_cast<std::size_t>(y) * width_ + x];
            dst = mix(dst, paint(p), cover * opacity);
        }
    }
}

std::vector<std::uint8_t> Canvas::rgb() const {
    std::vector<std::uint8_t> out;
    out.reserve(pixels_.size() * 3);
    auto byte = [](double c) {
        // Each channel is rounded and then clamped, so values pushed past 255 or below 0 by mixing
        // saturate.
        return static_cast<std::uint8_t>(std::clamp(std::lround(c), 0L, 255L));
    };
    for (const Color& c : pixels_) {
        out.push_back(byte(c.r));
        out.push_back(byte(c.g));
        out.push_back(byte(c.b));
    }
    return out;
}

}  // namespace scribolta::casesheet
