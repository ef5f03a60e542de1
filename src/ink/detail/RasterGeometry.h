#pragma once
// Pixel boxes, integer ranges and segments shared by the rasterizer's parts,
// and the exact coverage test that every fast path must agree with.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace scribolta::ink::detail {
// Internal linkage: StrokeRasterizer.cpp is the only includer, and the
// compiler inlines across these parts as it would in one file.
namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();

// Beyond this magnitude of coordinates or radius the distance estimates of
// the fast path are no longer trusted to stay within their safety margin, and
// every pixel of a segment's box takes the exact test instead.
constexpr double kFastLimit = 16777216.0;
// Safety margin, in pixels, between the fast path's cheap distance estimates
// and the exact per-pixel test they stand in for. Their rounding errors are
// many orders of magnitude smaller.
constexpr double kSpanMargin = 1.0 / 256;

// A half-open pixel rectangle: left ≤ x < right, top ≤ y < bottom.
struct PixelBox {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    bool empty() const { return left >= right || top >= bottom; }
};

struct Segment {
    double ax, ay, bx, by;
    double dx, dy, q;  // b − a and its squared length

    Segment(double ax_, double ay_, double bx_, double by_)
        : ax(ax_), ay(ay_), bx(bx_), by(by_), dx(bx_ - ax_), dy(by_ - ay_), q(dx * dx + dy * dy) {}
};

// Coverage of the pixel whose centre is (px, py) by a round-capped segment of
// radius r, as a byte: clamp(0.5 + r − dist, 0, 1) × 255, halves rounded away
// from zero. Arithmetic that degenerates to NaN (coordinates near the limits
// of float64) counts as no coverage.
inline std::uint8_t coverageByte(const Segment& s, double r, double px, double py) {
    double t = 0;
    if (s.q != 0) {
        t = ((py - s.ay) * s.dy + (px - s.ax) * s.dx) / s.q;
        t = t < 0 ? 0 : (t > 1 ? 1 : t);
    }
    const double ex = px - s.ax - t * s.dx;
    const double ey = py - s.ay - t * s.dy;
    const double coverage = 0.5 + r - std::sqrt(ex * ex + ey * ey);
    if (!(coverage > 0)) return 0;
    if (coverage >= 1) return 255;
    // Rounds halves away from zero; for 0 < v < 255 the fraction v − i is
    // exact, so this equals std::round without its library call.
    const double v = coverage * 255;
    const int i = static_cast<int>(v);
    return static_cast<std::uint8_t>(i + (v - i >= 0.5 ? 1 : 0));
}

// A half-open range lo ≤ v < hi of integers, computed in double so that
// huge or infinite bounds are clamped before any conversion.
struct IntRange {
    int lo;
    int hi;
    bool empty() const { return lo >= hi; }
};

IntRange clampRange(double lo, double hi, int min, int max) {
    lo = std::max(lo, static_cast<double>(min));
    hi = std::min(hi, static_cast<double>(max));
    if (!(lo < hi)) return {0, 0};
    return {static_cast<int>(lo), static_cast<int>(hi)};
}

IntRange intersect(IntRange a, IntRange b) {
    const IntRange r{std::max(a.lo, b.lo), std::min(a.hi, b.hi)};
    return r.empty() ? IntRange{0, 0} : r;
}

// The rows and columns in which the per-pixel test of a segment runs: its
// end points' box widened by r + 1 and snapped outward to whole pixels,
// within the stroke's box.
struct SegmentBox {
    IntRange rows;
    IntRange cols;
};

SegmentBox segmentBox(const Segment& s, double r, const PixelBox& box) {
    return {clampRange(std::floor(std::min(s.ay, s.by) - r - 1),
                       std::ceil(std::max(s.ay, s.by) + r + 1), box.top, box.bottom),
            clampRange(std::floor(std::min(s.ax, s.bx) - r - 1),
                       std::ceil(std::max(s.ax, s.bx) + r + 1), box.left, box.right)};
}

}  // namespace
}  // namespace scribolta::ink::detail
