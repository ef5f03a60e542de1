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

// Beyond this magnitude of coordinates or radius the span arithmetic of the
// fast path is no longer trusted to stay within its safety margin, and every
// pixel of a segment's box is evaluated instead.
constexpr double kFastLimit = 16777216.0;
// Safety margin, in pixels, between the spans that the fast path derives
// analytically and the per-pixel distance test they stand in for. Rounding
// errors of the span arithmetic are many orders of magnitude smaller.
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
    return static_cast<std::uint8_t>(std::round(coverage * 255));
}

// The coverage mask of one stroke over its clipped box. Memory is left
// uninitialised and each row is zeroed lazily over the columns that segments
// touch, so a long thin stroke across a large raster neither clears nor
// composites the empty parts of its box.
class CoverageMask {
  public:
    explicit CoverageMask(PixelBox box)
        : box_(box),
          width_(static_cast<std::size_t>(box.right - box.left)),
          bytes_(std::make_unique_for_overwrite<std::uint8_t[]>(
              width_ * static_cast<std::size_t>(box.bottom - box.top))),
          spans_(static_cast<std::size_t>(box.bottom - box.top)) {}

    const PixelBox& box() const { return box_; }

    // The bytes of row y, indexed by x − box.left, with columns x0 ≤ x < x1
    // guaranteed to be initialised.
    std::uint8_t* row(int y, int x0, int x1) {
        const auto r = static_cast<std::size_t>(y - box_.top);
        std::uint8_t* bytes = bytes_.get() + r * width_;
        Span& span = spans_[r];
        const int lo = x0 - box_.left, hi = x1 - box_.left;
        if (span.lo >= span.hi) {
            std::memset(bytes + lo, 0, static_cast<std::size_t>(hi - lo));
            span = {lo, hi};
        } else {
            if (lo < span.lo) {
                std::memset(bytes + lo, 0, static_cast<std::size_t>(span.lo - lo));
                span.lo = lo;
            }
            if (hi > span.hi) {
                std::memset(bytes + span.hi, 0, static_cast<std::size_t>(hi - span.hi));
                span.hi = hi;
            }
        }
        return bytes;
    }

    // Calls f(y, bytes, lo, hi) for each row with initialised columns
    // box.left + lo ≤ x < box.left + hi.
    template <class F>
    void forEachRow(F&& f) const {
        for (std::size_t r = 0; r < spans_.size(); ++r) {
            const Span& span = spans_[r];
            if (span.lo < span.hi)
                f(box_.top + static_cast<int>(r), bytes_.get() + r * width_, span.lo, span.hi);
        }
    }

  private:
    struct Span {
        int lo = 0;
        int hi = 0;
    };
    PixelBox box_;
    std::size_t width_;
    std::unique_ptr<std::uint8_t[]> bytes_;
    std::vector<Span> spans_;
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

void coverPixels(CoverageMask& mask, const Segment& s, double r, int y, int x0, int x1) {
    if (x0 >= x1) return;
    std::uint8_t* row = mask.row(y, x0, x1);
    const int left = mask.box().left;
    const double py = y + 0.5;
    for (int x = x0; x < x1; ++x) {
        std::uint8_t& m = row[x - left];
        if (m == 255) continue;  // nothing can raise a full pixel
        const std::uint8_t v = coverageByte(s, r, x + 0.5, py);
        if (v > m) m = v;
    }
}

// Every pixel of the segment's box, as the definition states it.
void coverSegmentExhaustive(CoverageMask& mask, const Segment& s, double r) {
    const SegmentBox sb = segmentBox(s, r, mask.box());
    if (sb.rows.empty() || sb.cols.empty()) return;
    for (int y = sb.rows.lo; y < sb.rows.hi; ++y)
        coverPixels(mask, s, r, y, sb.cols.lo, sb.cols.hi);
}

// The x interval of the horizontal line at height py that lies within
// distance radius of the segment: the union of the discs around both ends
// and of the band along the segment. The capsule is convex, so the union is
// one interval. Empty when lo > hi.
struct Interval {
    double lo = kInfinity;
    double hi = -kInfinity;
};

Interval capsuleRow(const Segment& s, double py, double radius) {
    Interval out;
    auto disc = [&](double cx, double cy) {
        const double d = py - cy;
        const double h2 = radius * radius - d * d;
        if (h2 < 0) return;
        const double h = std::sqrt(h2);
        out.lo = std::min(out.lo, cx - h);
        out.hi = std::max(out.hi, cx + h);
    };
    disc(s.ax, s.ay);
    disc(s.bx, s.by);
    if (s.q == 0) return out;

    // Band: 0 ≤ (x − ax)·dx + ry·dy ≤ q and |(x − ax)·dy − ry·dx| ≤ radius·length.
    const double ry = py - s.ay;
    double lo = -kInfinity, hi = kInfinity;
    auto limit = [&](double a, double b) {
        lo = std::max(lo, std::min(a, b));
        hi = std::min(hi, std::max(a, b));
    };
    if (s.dx != 0) {
        limit(s.ax - ry * s.dy / s.dx, s.ax + (s.q - ry * s.dy) / s.dx);
    } else if (ry * s.dy < 0 || ry * s.dy > s.q) {
        return out;
    }
    const double reach = radius * std::sqrt(s.q);
    if (s.dy != 0) {
        limit(s.ax + (ry * s.dx - reach) / s.dy, s.ax + (ry * s.dx + reach) / s.dy);
    } else if (std::abs(ry * s.dx) > reach) {
        return out;
    }
    if (lo <= hi) {
        out.lo = std::min(out.lo, lo);
        out.hi = std::max(out.hi, hi);
    }
    return out;
}

// Columns whose pixel centre x + 0.5 lies in the interval, within cols.
IntRange centreColumns(Interval in, IntRange cols) {
    if (!(in.lo <= in.hi)) return {0, 0};
    return clampRange(std::ceil(in.lo - 0.5), std::floor(in.hi - 0.5) + 1, cols.lo, cols.hi);
}

// The same coverage as coverSegmentExhaustive, found faster: in each row
// only the pixels near the capsule's edge need the distance test. Pixels
// beyond radius r + 0.5 (plus margin) get no coverage and are skipped;
// pixels within r − 0.5 (minus margin) are fully covered and set directly.
void coverSegmentSpans(CoverageMask& mask, const Segment& s, double r) {
    const SegmentBox sb = segmentBox(s, r, mask.box());
    if (sb.rows.empty() || sb.cols.empty()) return;
    const double outer = r + 0.5 + kSpanMargin;
    const double inner = r - 0.5 - kSpanMargin;
    const bool hasInner = inner >= 0.25;
    const int left = mask.box().left;
    for (int y = sb.rows.lo; y < sb.rows.hi; ++y) {
        const double py = y + 0.5;
        const IntRange edge = centreColumns(capsuleRow(s, py, outer), sb.cols);
        if (edge.empty()) continue;
        IntRange full{edge.lo, edge.lo};
        if (hasInner) {
            full = centreColumns(capsuleRow(s, py, inner), edge);
            if (full.empty()) full = {edge.lo, edge.lo};
        }
        coverPixels(mask, s, r, y, edge.lo, full.lo);
        if (!full.empty()) {
            std::uint8_t* row = mask.row(y, full.lo, full.hi);
            std::memset(row + (full.lo - left), 255, static_cast<std::size_t>(full.hi - full.lo));
        }
        coverPixels(mask, s, r, y, full.hi, edge.hi);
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

void composite(std::span<std::uint32_t> pixels, int width, const CoverageMask& mask,
               const Stroke& stroke) {
    const std::uint32_t k = stroke.Tool == Tool::Highlighter ? kHighlighterOpacity : kInkOpacity;
    const bool eraser = stroke.Tool == Tool::Eraser;
    const std::uint32_t cr = stroke.Color.R, cg = stroke.Color.G, cb = stroke.Color.B;
    const int left = mask.box().left;
    mask.forEachRow([&](int y, const std::uint8_t* bytes, int lo, int hi) {
        std::uint32_t* dst = pixels.data() + static_cast<std::size_t>(y) * width + left;
        for (int i = lo; i < hi; ++i) {
            const std::uint32_t v = bytes[i];
            if (v == 0) continue;
            const std::uint32_t w = (v * k + 127) / 255;
            if (w == 0) continue;
            dst[i] = eraser ? erase(dst[i], v) : over(dst[i], cr, cg, cb, w);
        }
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
    const bool fast = withinFastLimit(segments, r);
    for (const Segment& s : segments) {
        if (fast)
            coverSegmentSpans(mask, s, r);
        else
            coverSegmentExhaustive(mask, s, r);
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
