#include "ink/StrokeRasterizer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

namespace scribolta::ink {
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

// Squared distances that decide, without a division or a square root, when
// the exact test is needed. A byte above 0 needs dist ≤ r + 0.5 − 0.5 / 255;
// a distance up to r − 0.5 is full coverage. Both carry the safety margin in
// the direction that only ever sends more pixels to the exact test.
struct CoverageLimits {
    double anyCoverage;  // squared distance limit for a byte above 0
    double full;         // squared distance of certain full coverage, or −1

    explicit CoverageLimits(double r) {
        const double limit = r + 0.5 - 0.5 / 255 + kSpanMargin;
        anyCoverage = limit * limit;
        const double fullRadius = r - 0.5 - kSpanMargin;
        full = fullRadius > 0 ? fullRadius * fullRadius : -1;
    }
};

// The per-segment state of the row sweep.
struct SweepSegment {
    const Segment* s;
    SegmentBox box;
    double xLo, xHi, yLo, yHi;
    double inverseQ;
};

// Squared distance to the segment of the point (fx, fy) relative to its
// first end, with the projection taken by a multiplication instead of the
// exact division: an estimate within a tiny fraction of a pixel of the exact
// distance.
inline double estimateD2(const SweepSegment& g, double fx, double fy) {
    const Segment& s = *g.s;
    const double t = std::min(1.0, std::max(0.0, (fx * s.dx + fy * s.dy) * g.inverseQ));
    const double ex = fx - t * s.dx, ey = fy - t * s.dy;
    return ex * ex + ey * ey;
}

// "Over" with the colour at alpha w, each term rounded.
inline std::uint32_t over(std::uint32_t dst, std::uint32_t cr, std::uint32_t cg, std::uint32_t cb,
                          std::uint32_t w) {
    const std::uint32_t i = 255 - w;
    const std::uint32_t a = dst >> 24, r = (dst >> 16) & 255, g = (dst >> 8) & 255, b = dst & 255;
    const std::uint32_t na = w + (a * i + 127) / 255;
    const std::uint32_t nr = (cr * w + 127) / 255 + (r * i + 127) / 255;
    const std::uint32_t ng = (cg * w + 127) / 255 + (g * i + 127) / 255;
    const std::uint32_t nb = (cb * w + 127) / 255 + (b * i + 127) / 255;
    return na << 24 | nr << 16 | ng << 8 | nb;
}

// Scales every channel, alpha included, by (255 − v) / 255, truncated.
inline std::uint32_t erase(std::uint32_t dst, std::uint32_t v) {
    const std::uint32_t keep = 255 - v;
    const std::uint32_t a = (dst >> 24) * keep / 255, r = ((dst >> 16) & 255) * keep / 255;
    const std::uint32_t g = ((dst >> 8) & 255) * keep / 255, b = (dst & 255) * keep / 255;
    return a << 24 | r << 16 | g << 8 | b;
}

// Composites one row of coverage onto the raster row, skipping empty
// stretches eight bytes at a time.
class RowCompositor {
  public:
    explicit RowCompositor(const Stroke& stroke)
        : eraser_(stroke.Tool == Tool::Eraser),
          k_(stroke.Tool == Tool::Highlighter ? kHighlighterOpacity : kInkOpacity),
          wFull_((255 * k_ + 127) / 255),
          cr_(stroke.Color.R),
          cg_(stroke.Color.G),
          cb_(stroke.Color.B) {}

    void operator()(std::uint32_t* dst, const std::uint8_t* cover, int lo, int hi) const {
        if (eraser_)
            run(dst, cover, lo, hi, [](std::uint32_t px, std::uint32_t v) { return erase(px, v); });
        else
            run(dst, cover, lo, hi, [this](std::uint32_t px, std::uint32_t v) {
                const std::uint32_t w = v == 255 ? wFull_ : (v * k_ + 127) / 255;
                return w == 0 ? px : over(px, cr_, cg_, cb_, w);
            });
    }

  private:
    template <class Blend>
    static void run(std::uint32_t* dst, const std::uint8_t* cover, int lo, int hi, Blend blend) {
        int i = lo;
        while (i < hi) {
            if (i + 8 <= hi) {
                std::uint64_t eight;
                std::memcpy(&eight, cover + i, 8);
                if (eight == 0) {
                    i += 8;
                    continue;
                }
            }
            const std::uint32_t v = cover[i];
            if (v != 0) dst[i] = blend(dst[i], v);
            ++i;
        }
    }

    bool eraser_;
    std::uint32_t k_, wFull_, cr_, cg_, cb_;
};

// Floor and ceiling without a library call, for values far inside the
// 64-bit integer range (the fast path's coordinates are).
inline double floorSmall(double v) {
    const double t = static_cast<double>(static_cast<std::int64_t>(v));
    return t > v ? t - 1 : t;
}
inline double ceilSmall(double v) {
    const double t = static_cast<double>(static_cast<std::int64_t>(v));
    return t < v ? t + 1 : t;
}

// Segments bucketed by the rows of their boxes.
struct RowBuckets {
    std::vector<int> offsets;  // per row of the box, plus one
    std::vector<int> items;    // indices into the sweep segments

    RowBuckets(const std::vector<SweepSegment>& sweep, const PixelBox& box)
        : offsets(static_cast<std::size_t>(box.bottom - box.top) + 1, 0) {
        for (const SweepSegment& g : sweep)
            for (int y = g.box.rows.lo; y < g.box.rows.hi; ++y)
                ++offsets[static_cast<std::size_t>(y - box.top) + 1];
        for (std::size_t i = 1; i < offsets.size(); ++i) offsets[i] += offsets[i - 1];
        items.resize(static_cast<std::size_t>(offsets.back()));
        std::vector<int> next(offsets.begin(), offsets.end() - 1);
        for (std::size_t i = 0; i < sweep.size(); ++i)
            for (int y = sweep[i].box.rows.lo; y < sweep[i].box.rows.hi; ++y)
                items[static_cast<std::size_t>(next[static_cast<std::size_t>(y - box.top)]++)] =
                    static_cast<int>(i);
    }
};

// Paints the segments row by row; each row's coverage is composited as soon
// as it is known, while it is still in the cache.
//
// The fast sweep finds, per row, the columns each segment can reach (its box
// rounded by the outer radius) and estimates every such pixel's distance to
// each segment that reaches it, keeping the two smallest. Since coverage
// only falls with distance, the larger byte within the stroke is the nearest
// segment's: pixels certainly within r − 0.5 of it are full, pixels
// certainly beyond r + 0.5 are empty, and only the edge in between takes the
// exact test, for the nearest segment alone unless other estimates tie with
// it within their error.
//
// Without `fast` (coordinates beyond the estimates' safety margin) every
// pixel of every segment's box takes the exact test, as the definition
// states it.
void paintRows(std::span<std::uint32_t> pixels, int width, const PixelBox& box,
               const std::vector<Segment>& segments, double r, bool fast, const Stroke& stroke) {
    const int cols = box.right - box.left;
    const CoverageLimits limits(r);
    std::vector<SweepSegment> sweep;
    sweep.reserve(segments.size());
    for (const Segment& s : segments) {
        const SegmentBox sb = segmentBox(s, r, box);
        if (sb.rows.empty() || sb.cols.empty()) continue;
        sweep.push_back({&s, sb, std::min(s.ax, s.bx), std::max(s.ax, s.bx), std::min(s.ay, s.by),
                         std::max(s.ay, s.by), s.q != 0 ? 1 / s.q : 0});
    }
    const RowBuckets buckets(sweep, box);

    const double outer = r + 0.5 + kSpanMargin;
    const double outer2 = outer * outer;
    const auto n = static_cast<std::size_t>(cols);
    std::vector<std::uint8_t> cover(n);
    std::vector<double> nearest(n), second(n);
    std::vector<int> nearestSegment(n);
    std::vector<IntRange> spans, runs;
    const RowCompositor composite(stroke);
    auto tieLimit = [](double d2) { return d2 + 1e-6 * (d2 + 1); };

    for (int y = box.top; y < box.bottom; ++y) {
        const auto row = static_cast<std::size_t>(y - box.top);
        const int* first = buckets.items.data() + buckets.offsets[row];
        const auto count =
            static_cast<std::size_t>(buckets.offsets[row + 1] - buckets.offsets[row]);
        if (count == 0) continue;
        const double py = y + 0.5;
        std::uint32_t* dst = pixels.data() + static_cast<std::size_t>(y) * width + box.left;
        auto segment = [&](std::size_t k) -> const SweepSegment& {
            return sweep[static_cast<std::size_t>(first[k])];
        };

        // Columns (relative to the box) each segment can reach in this row.
        spans.resize(count);
        for (std::size_t k = 0; k < count; ++k) {
            const SweepSegment& g = segment(k);
            IntRange c = g.box.cols;
            if (fast) {
                // The segment's box rounded by the outer radius holds every
                // point within that radius of the segment.
                const double beyond = py < g.yLo ? g.yLo - py : (py > g.yHi ? py - g.yHi : 0);
                const double h2 = outer2 - beyond * beyond;
                if (h2 < 0) {
                    c = {0, 0};
                } else {
                    const double h = std::sqrt(h2);
                    c = intersect(
                        c, clampRange(ceilSmall(g.xLo - h - 0.5), floorSmall(g.xHi + h - 0.5) + 1,
                                      box.left, box.right));
                }
            }
            spans[k] = c.empty() ? IntRange{0, 0} : IntRange{c.lo - box.left, c.hi - box.left};
        }
        // Their union as sorted, disjoint runs.
        runs.clear();
        for (const IntRange& c : spans)
            if (!c.empty()) runs.push_back(c);
        if (runs.empty()) continue;
        std::sort(runs.begin(), runs.end(), [](IntRange a, IntRange b) { return a.lo < b.lo; });
        std::size_t merged = 0;
        for (std::size_t i = 1; i < runs.size(); ++i) {
            if (runs[i].lo <= runs[merged].hi)
                runs[merged].hi = std::max(runs[merged].hi, runs[i].hi);
            else
                runs[++merged] = runs[i];
        }
        runs.resize(merged + 1);

        if (!fast) {
            for (const IntRange& run : runs)
                std::memset(cover.data() + run.lo, 0, static_cast<std::size_t>(run.hi - run.lo));
            for (std::size_t k = 0; k < count; ++k) {
                const Segment& s = *segment(k).s;
                for (int x = spans[k].lo; x < spans[k].hi; ++x) {
                    std::uint8_t& m = cover[static_cast<std::size_t>(x)];
                    const std::uint8_t v = coverageByte(s, r, x + box.left + 0.5, py);
                    if (v > m) m = v;
                }
            }
            for (const IntRange& run : runs) composite(dst, cover.data(), run.lo, run.hi);
            continue;
        }

        // The next row is most likely inked where this one is: start fetching
        // its pixels now, so that compositing it does not wait for memory.
        if (y + 1 < box.bottom) {
            const std::uint32_t* next = dst + width;
            for (const IntRange& run : runs)
                for (int x = run.lo; x < run.hi; x += 16) __builtin_prefetch(next + x, 1);
        }

        // The two smallest estimates per pixel, and whose the smallest is.
        for (const IntRange& run : runs) {
            std::fill(nearest.begin() + run.lo, nearest.begin() + run.hi, kInfinity);
            std::fill(second.begin() + run.lo, second.begin() + run.hi, kInfinity);
        }
        for (std::size_t k = 0; k < count; ++k) {
            const SweepSegment& g = segment(k);
            const double fy = py - g.s->ay;
            const double fx0 = box.left + 0.5 - g.s->ax;
            // Written without branches, so that the compiler can keep the
            // loop straight (and vectorise it where it may).
            for (int x = spans[k].lo; x < spans[k].hi; ++x) {
                const double d2 = estimateD2(g, fx0 + x, fy);
                const auto i = static_cast<std::size_t>(x);
                const double n1 = nearest[i];
                nearestSegment[i] = d2 < n1 ? static_cast<int>(k) : nearestSegment[i];
                second[i] = std::min(second[i], std::max(n1, d2));
                nearest[i] = std::min(n1, d2);
            }
        }

        // Full, empty, or the exact test at the edge.
        for (const IntRange& run : runs) {
            for (int x = run.lo; x < run.hi; ++x) {
                const auto i = static_cast<std::size_t>(x);
                const double d2 = nearest[i];
                if (d2 <= limits.full) {
                    cover[i] = 255;
                } else if (d2 >= limits.anyCoverage) {
                    cover[i] = 0;
                } else {
                    const double px = x + box.left + 0.5;
                    const double tie = tieLimit(d2);
                    if (second[i] > tie) {
                        cover[i] = coverageByte(
                            *segment(static_cast<std::size_t>(nearestSegment[i])).s, r, px, py);
                    } else {
                        std::uint8_t v = 0;
                        for (std::size_t k = 0; k < count; ++k) {
                            if (x < spans[k].lo || x >= spans[k].hi) continue;
                            const SweepSegment& g = segment(k);
                            if (estimateD2(g, px - g.s->ax, py - g.s->ay) > tie) continue;
                            v = std::max(v, coverageByte(*g.s, r, px, py));
                        }
                        cover[i] = v;
                    }
                }
            }
            composite(dst, cover.data(), run.lo, run.hi);
        }
    }
}

// Where a stroke may paint and by how much its points move: the raster, or
// for an anchored stroke the anchor's clip within the raster and its offset.
// False when nothing may be painted.
bool strokeFrame(const Stroke& stroke, int width, int height, PixelBox& clip, Point& offset) {
    clip = {0, 0, width, height};
    offset = {};
    if (!stroke.anchor) return true;
    const inkAnchor& anchor = *stroke.anchor;
    if (!anchor.visible) return false;
    offset = anchor.offset;
    if (!std::isfinite(offset.X) || !std::isfinite(offset.Y)) return false;
    clip.left = static_cast<int>(std::clamp<std::int64_t>(anchor.clip.MinX, 0, width));
    clip.top = static_cast<int>(std::clamp<std::int64_t>(anchor.clip.MinY, 0, height));
    clip.right = static_cast<int>(std::clamp<std::int64_t>(anchor.clip.MaxX, 0, width));
    clip.bottom = static_cast<int>(std::clamp<std::int64_t>(anchor.clip.MaxY, 0, height));
    return !clip.empty();
}

// The segments of a stroke in raster coordinates; empty when a coordinate is
// not finite.
std::vector<Segment> strokeSegments(const Stroke& stroke, Point offset) {
    const auto& pts = stroke.Points;
    for (const Point& p : pts) {
        if (!std::isfinite(p.X + offset.X) || !std::isfinite(p.Y + offset.Y)) return {};
    }
    auto at = [&](std::size_t i) { return Point{pts[i].X + offset.X, pts[i].Y + offset.Y}; };
    std::vector<Segment> segments;
    if (pts.size() == 1) {
        const Point p = at(0);
        segments.emplace_back(p.X, p.Y, p.X, p.Y);
    } else if (stroke.Tool == Tool::Arrow) {
        const Point p0 = at(0), p1 = at(pts.size() - 1);
        segments.emplace_back(p0.X, p0.Y, p1.X, p1.Y);
        const double dx = p1.X - p0.X, dy = p1.Y - p0.Y;
        const double length = std::sqrt(dx * dx + dy * dy);
        if (length > 5) {
            const double ux = dx / length, uy = dy / length;
            const double head = std::min(0.45 * length, std::max(15.0, 4 * stroke.Width));
            const double half = head / 2;
            const double baseX = p1.X - ux * head, baseY = p1.Y - uy * head;
            segments.emplace_back(p1.X, p1.Y, baseX + uy * half, baseY - ux * half);
            segments.emplace_back(p1.X, p1.Y, baseX - uy * half, baseY + ux * half);
        }
    } else {
        segments.reserve(pts.size() - 1);
        for (std::size_t i = 1; i < pts.size(); ++i) {
            const Point a = at(i - 1), b = at(i);
            segments.emplace_back(a.X, a.Y, b.X, b.Y);
        }
    }
    for (const Segment& s : segments) {
        if (!std::isfinite(s.ax) || !std::isfinite(s.ay) || !std::isfinite(s.bx) ||
            !std::isfinite(s.by))
            return {};
    }
    return segments;
}

bool withinFastLimit(const std::vector<Segment>& segments, double r) {
    if (r > kFastLimit) return false;
    for (const Segment& s : segments) {
        if (std::abs(s.ax) > kFastLimit || std::abs(s.ay) > kFastLimit ||
            std::abs(s.bx) > kFastLimit || std::abs(s.by) > kFastLimit)
            return false;
    }
    return true;
}

bool rasterOK(std::span<const std::uint32_t> pixels, int width, int height) {
    return width > 0 && height > 0 &&
           pixels.size() == static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
}

// Blends a text mask whose top-left corner is at (originX, originY), before
// truncation, inside clip (already within the raster).
void paintMask(std::span<std::uint32_t> pixels, int width, const PixelBox& clip, double originX,
               double originY, const Stroke& stroke) {
    if (stroke.MaskWidth < 1 || stroke.MaskHeight < 1) return;
    const auto maskWidth = static_cast<std::uint64_t>(stroke.MaskWidth);
    const auto maskHeight = static_cast<std::uint64_t>(stroke.MaskHeight);
    if (maskWidth > stroke.Mask.size() || maskHeight > stroke.Mask.size() ||
        maskWidth * maskHeight != stroke.Mask.size())
        return;
    // Corners this far out cannot overlap any raster (and could not be
    // converted to integers).
    constexpr double kFar = 4e18;
    if (!(std::abs(originX) < kFar) || !(std::abs(originY) < kFar)) return;
    const auto ox = static_cast<std::int64_t>(std::trunc(originX));
    const auto oy = static_cast<std::int64_t>(std::trunc(originY));
    const std::int64_t x0 = std::max<std::int64_t>(clip.left, ox);
    const std::int64_t y0 = std::max<std::int64_t>(clip.top, oy);
    const std::int64_t x1 = std::min<std::int64_t>(clip.right, ox + stroke.MaskWidth);
    const std::int64_t y1 = std::min<std::int64_t>(clip.bottom, oy + stroke.MaskHeight);
    const std::uint32_t cr = stroke.Color.R, cg = stroke.Color.G, cb = stroke.Color.B;
    for (std::int64_t y = y0; y < y1; ++y) {
        const std::uint8_t* src = stroke.Mask.data() + (y - oy) * stroke.MaskWidth;
        std::uint32_t* dst = pixels.data() + y * width;
        for (std::int64_t x = x0; x < x1; ++x) {
            const std::uint32_t m = src[x - ox];
            if (m != 0) dst[x] = over(dst[x], cr, cg, cb, m);
        }
    }
}

}  // namespace

void paintTextMaskClipped(std::span<std::uint32_t> pixels, int width, int height, int minX,
                          int minY, int maxX, int maxY, const Stroke& stroke) {
    if (stroke.Points.empty() || !rasterOK(pixels, width, height)) return;
    const PixelBox clip{std::clamp(minX, 0, width), std::clamp(minY, 0, height),
                        std::clamp(maxX, 0, width), std::clamp(maxY, 0, height)};
    if (clip.empty()) return;
    paintMask(pixels, width, clip, stroke.Points[0].X, stroke.Points[0].Y, stroke);
}

void paintStroke(std::span<std::uint32_t> pixels, int width, int height, const Stroke& stroke) {
    if (stroke.Points.empty() || !rasterOK(pixels, width, height)) return;
    PixelBox clip;
    Point offset;
    if (!strokeFrame(stroke, width, height, clip, offset)) return;

    if (stroke.Tool == Tool::Text) {
        paintMask(pixels, width, clip, stroke.Points[0].X + offset.X, stroke.Points[0].Y + offset.Y,
                  stroke);
        return;
    }

    if (!std::isfinite(stroke.Width)) return;
    const std::vector<Segment> segments = strokeSegments(stroke, offset);
    if (segments.empty()) return;
    const double r = std::max(0.5, stroke.Width * 0.5);

    double minX = kInfinity, minY = kInfinity, maxX = -kInfinity, maxY = -kInfinity;
    for (const Segment& s : segments) {
        for (const auto& [x, y] : {std::pair{s.ax, s.ay}, std::pair{s.bx, s.by}}) {
            minX = std::min(minX, x - r - 1);
            minY = std::min(minY, y - r - 1);
            maxX = std::max(maxX, x + r + 1);
            maxY = std::max(maxY, y + r + 1);
        }
    }
    const IntRange cols = clampRange(std::floor(minX), std::ceil(maxX) + 1, clip.left, clip.right);
    const IntRange rows = clampRange(std::floor(minY), std::ceil(maxY) + 1, clip.top, clip.bottom);
    if (cols.empty() || rows.empty()) return;

    paintRows(pixels, width, PixelBox{cols.lo, rows.lo, cols.hi, rows.hi}, segments, r,
              withinFastLimit(segments, r), stroke);
}

InkBounds inkBounds(std::span<const Stroke> strokes) {
    InkBounds b{kInfinity, kInfinity, -kInfinity, -kInfinity};
    for (const Stroke& s : strokes) {
        const double pad = s.Width * 0.5 + 3;
        for (const Point& p : s.Points) {
            b.minX = std::min(b.minX, p.X - pad);
            b.minY = std::min(b.minY, p.Y - pad);
            b.maxX = std::max(b.maxX, p.X + pad);
            b.maxY = std::max(b.maxY, p.Y + pad);
            if (s.Tool == Tool::Text) {
                b.maxX = std::max(b.maxX, p.X + static_cast<double>(s.MaskWidth) + 3);
                b.maxY = std::max(b.maxY, p.Y + static_cast<double>(s.MaskHeight) + 3);
            }
        }
    }
    return b;
}

}  // namespace scribolta::ink
