#include "ink/StrokeRasterizer.h"

#include <algorithm>
#include <bit>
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

// The coverage mask of one stroke over its clipped box. The box of a long
// stroke is mostly empty, so its memory is left uninitialised and handled in
// chunks of 64 columns per row: a chunk is zeroed when a segment first
// touches it, and only touched chunks are composited.
class CoverageMask {
  public:
    static constexpr int kChunk = 64;

    explicit CoverageMask(PixelBox box)
        : box_(box),
          width_(static_cast<std::size_t>(box.right - box.left)),
          chunksPerRow_((width_ + kChunk - 1) / kChunk),
          wordsPerRow_((chunksPerRow_ + 63) / 64),
          bytes_(std::make_unique_for_overwrite<std::uint8_t[]>(
              width_ * static_cast<std::size_t>(box.bottom - box.top))),
          touched_(wordsPerRow_ * static_cast<std::size_t>(box.bottom - box.top), 0) {}

    const PixelBox& box() const { return box_; }

    // The bytes of row y, indexed by x − box.left, with columns x0 ≤ x < x1
    // guaranteed to be initialised.
    std::uint8_t* row(int y, int x0, int x1) {
        const auto r = static_cast<std::size_t>(y - box_.top);
        std::uint8_t* bytes = bytes_.get() + r * width_;
        std::uint64_t* words = touched_.data() + r * wordsPerRow_;
        const std::size_t first = static_cast<std::size_t>(x0 - box_.left) / kChunk;
        const std::size_t last = static_cast<std::size_t>(x1 - 1 - box_.left) / kChunk;
        for (std::size_t c = first; c <= last; ++c) {
            std::uint64_t& word = words[c / 64];
            const std::uint64_t bit = std::uint64_t{1} << (c % 64);
            if (word & bit) continue;
            word |= bit;
            const std::size_t begin = c * kChunk;
            std::memset(bytes + begin, 0, std::min<std::size_t>(kChunk, width_ - begin));
        }
        return bytes;
    }

    // Calls f(y, bytes, begin, end) for each touched run of columns
    // box.left + begin ≤ x < box.left + end.
    template <class F>
    void forEachTouched(F&& f) const {
        const std::size_t rows = static_cast<std::size_t>(box_.bottom - box_.top);
        for (std::size_t r = 0; r < rows; ++r) {
            const std::uint64_t* words = touched_.data() + r * wordsPerRow_;
            const std::uint8_t* bytes = bytes_.get() + r * width_;
            for (std::size_t w = 0; w < wordsPerRow_; ++w) {
                for (std::uint64_t bits = words[w]; bits != 0; bits &= bits - 1) {
                    const std::size_t begin = (w * 64 + std::countr_zero(bits)) * kChunk;
                    f(box_.top + static_cast<int>(r), bytes, begin,
                      std::min<std::size_t>(begin + kChunk, width_));
                }
            }
        }
    }

  private:
    PixelBox box_;
    std::size_t width_;
    std::size_t chunksPerRow_;
    std::size_t wordsPerRow_;
    std::unique_ptr<std::uint8_t[]> bytes_;
    std::vector<std::uint64_t> touched_;
};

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

// Every pixel of the segment's box, as the definition states it.
void coverSegmentExhaustive(CoverageMask& mask, const Segment& s, double r) {
    const SegmentBox sb = segmentBox(s, r, mask.box());
    if (sb.rows.empty() || sb.cols.empty()) return;
    const int left = mask.box().left;
    for (int y = sb.rows.lo; y < sb.rows.hi; ++y) {
        std::uint8_t* row = mask.row(y, sb.cols.lo, sb.cols.hi);
        for (int x = sb.cols.lo; x < sb.cols.hi; ++x) {
            std::uint8_t& m = row[x - left];
            const std::uint8_t v = coverageByte(s, r, x + 0.5, y + 0.5);
            if (v > m) m = v;
        }
    }
}

// Squared distances that decide, without a division or a square root, when
// the exact test can be skipped. A byte above m needs
// dist ≤ r + 0.5 − (m + 0.5) / 255; a distance up to r − 0.5 is full
// coverage. Both carry the safety margin in the direction that only ever
// sends more pixels to the exact test.
struct CoverageThresholds {
    double above[256];  // squared distance limit for a byte above m
    double full;        // squared distance of certain full coverage, or −1

    explicit CoverageThresholds(double r) {
        for (int m = 0; m < 256; ++m) {
            const double limit = r + 0.5 - (m + 0.5) / 255 + kSpanMargin;
            above[m] = limit > 0 ? limit * limit : -1;
        }
        const double inner = r - 0.5 - kSpanMargin;
        full = inner > 0 ? inner * inner : -1;
    }
};

// The same coverage as coverSegmentExhaustive, found faster. Each row is
// limited to the segment's box rounded by the outer radius, full pixels are
// skipped (nothing raises them), and a cheap distance estimate settles the
// pixels that this segment cannot raise or certainly covers in full; only
// the remaining edge pixels take the exact test.
void coverSegmentFast(CoverageMask& mask, const Segment& s, double r,
                      const CoverageThresholds& limits) {
    const SegmentBox sb = segmentBox(s, r, mask.box());
    if (sb.rows.empty() || sb.cols.empty()) return;
    const double outer = r + 0.5 + kSpanMargin;
    const double outer2 = outer * outer;
    const double yLo = std::min(s.ay, s.by), yHi = std::max(s.ay, s.by);
    const double xLo = std::min(s.ax, s.bx), xHi = std::max(s.ax, s.bx);
    const double inverseQ = s.q != 0 ? 1 / s.q : 0;
    const int left = mask.box().left;
    for (int y = sb.rows.lo; y < sb.rows.hi; ++y) {
        const double py = y + 0.5;
        const double beyond = py < yLo ? yLo - py : (py > yHi ? py - yHi : 0);
        const double h2 = outer2 - beyond * beyond;
        if (h2 < 0) continue;
        const double h = std::sqrt(h2);
        const IntRange cols = clampRange(std::ceil(xLo - h - 0.5), std::floor(xHi + h - 0.5) + 1,
                                         sb.cols.lo, sb.cols.hi);
        if (cols.empty()) continue;
        std::uint8_t* row = mask.row(y, cols.lo, cols.hi);
        const double fy = py - s.ay;
        const int end = cols.hi - left;
        int i = cols.lo - left;
        while (i < end) {
            // Runs of full pixels are common inside a stroke: skip them
            // eight at a time.
            if (i + 8 <= end) {
                std::uint64_t eight;
                std::memcpy(&eight, row + i, 8);
                if (eight == ~std::uint64_t{0}) {
                    i += 8;
                    continue;
                }
            }
            std::uint8_t& m = row[i];
            const double px = i + left + 0.5;
            ++i;
            if (m == 255) continue;
            const double fx = px - s.ax;
            double t = (fx * s.dx + fy * s.dy) * inverseQ;
            t = t < 0 ? 0 : (t > 1 ? 1 : t);
            const double ex = fx - t * s.dx, ey = fy - t * s.dy;
            const double d2 = ex * ex + ey * ey;
            if (d2 >= limits.above[m]) continue;
            if (d2 <= limits.full) {
                m = 255;
                continue;
            }
            const std::uint8_t v = coverageByte(s, r, px, py);
            if (v > m) m = v;
        }
    }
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

// Applies blend(dst, v) to every pixel of a touched run whose mask byte is
// not 0, skipping empty stretches eight bytes at a time.
template <class Blend>
void compositeRuns(std::span<std::uint32_t> pixels, int width, const CoverageMask& mask,
                   Blend blend) {
    const int left = mask.box().left;
    mask.forEachTouched([&](int y, const std::uint8_t* bytes, std::size_t begin, std::size_t end) {
        std::uint32_t* dst = pixels.data() + static_cast<std::size_t>(y) * width + left;
        std::size_t i = begin;
        while (i < end) {
            if (i + 8 <= end) {
                std::uint64_t eight;
                std::memcpy(&eight, bytes + i, 8);
                if (eight == 0) {
                    i += 8;
                    continue;
                }
            }
            const std::uint32_t v = bytes[i];
            if (v != 0) dst[i] = blend(dst[i], v);
            ++i;
        }
    });
}

void composite(std::span<std::uint32_t> pixels, int width, const CoverageMask& mask,
               const Stroke& stroke) {
    const std::uint32_t cr = stroke.Color.R, cg = stroke.Color.G, cb = stroke.Color.B;
    if (stroke.Tool == Tool::Eraser) {
        // Any byte above 0 gives w ≥ 1 at opacity 245, so none is skipped.
        compositeRuns(pixels, width, mask,
                      [](std::uint32_t dst, std::uint32_t v) { return erase(dst, v); });
        return;
    }
    const std::uint32_t k = stroke.Tool == Tool::Highlighter ? kHighlighterOpacity : kInkOpacity;
    // The full-coverage colour term is the same for most pixels.
    const std::uint32_t wFull = (255 * k + 127) / 255;
    compositeRuns(pixels, width, mask, [&](std::uint32_t dst, std::uint32_t v) {
        const std::uint32_t w = v == 255 ? wFull : (v * k + 127) / 255;
        return w == 0 ? dst : over(dst, cr, cg, cb, w);
    });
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

    CoverageMask mask(PixelBox{cols.lo, rows.lo, cols.hi, rows.hi});
    if (withinFastLimit(segments, r)) {
        const CoverageThresholds limits(r);
        for (const Segment& s : segments) coverSegmentFast(mask, s, r, limits);
    } else {
        for (const Segment& s : segments) coverSegmentExhaustive(mask, s, r);
    }
    composite(pixels, width, mask, stroke);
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
