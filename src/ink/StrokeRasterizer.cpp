#include "ink/StrokeRasterizer.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "ink/detail/RasterPath.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
// Code for processors with 256-bit vectors, taken when the processor running
// the program has them.
#define SCRIBOLTA_INK_WIDE 1
#define SCRIBOLTA_WIDE_TARGET __attribute__((target("avx")))
#endif

namespace scribolta::ink {

namespace detail {
namespace {

std::vector<RasterPath> pathsOfThisProcessor() {
    std::vector<RasterPath> paths{RasterPath::Plain};
#if defined(__SSE2__)
    paths.push_back(RasterPath::Sse2);
#endif
#if defined(SCRIBOLTA_INK_WIDE)
    if (__builtin_cpu_supports("avx")) paths.push_back(RasterPath::Avx);
#endif
    return paths;
}

const std::vector<RasterPath>& paths() {
    static const std::vector<RasterPath> all = pathsOfThisProcessor();
    return all;
}

std::atomic<RasterPath>& chosenPath() {
    static std::atomic<RasterPath> path{paths().back()};
    return path;
}

}  // namespace

std::span<const RasterPath> availableRasterPaths() {
    return paths();
}

RasterPath rasterPath() {
    return chosenPath().load(std::memory_order_relaxed);
}

void forceRasterPath(RasterPath path) {
    if (std::find(paths().begin(), paths().end(), path) != paths().end())
        chosenPath().store(path, std::memory_order_relaxed);
}

void resetRasterPath() {
    chosenPath().store(paths().back(), std::memory_order_relaxed);
}

const char* rasterPathName(RasterPath path) {
    switch (path) {
        case RasterPath::Plain:
            return "plain";
        case RasterPath::Sse2:
            return "sse2";
        case RasterPath::Avx:
            return "avx";
    }
    return "?";
}

}  // namespace detail

namespace {

using detail::RasterPath;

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

// Components of b − a smaller than this are taken as 0 when a row's spans
// are found. That moves the segment by far less than the safety margin, and
// keeps the reciprocals below finite and moderate.
constexpr double kSnap = 1.0 / (1 << 30);

// A segment as the row spans see it, relative to its first end: the
// direction snapped as above, and the per-segment factors of the span
// formulas.
struct SpanGeometry {
    double ax, ay;     // the first end
    double ex, ey;     // b − a, snapped
    double by;         // ay + ey
    double q;          // ex² + ey²
    double slope;      // ex / ey, or 0 for a horizontal segment
    double inverseEx;  // 1 / ex, or 0 for a vertical segment
    double tEnd;       // q / ex: how far along a row the projection runs from a to b
    double slabOuter;  // half the width, along a row, of the outer band: Ro · L / |ey|
    double slabInner;  // the same for the inner band
    bool dot;          // a and b coincide (after snapping)

    SpanGeometry(const Segment& s, double outerR, double innerR)
        : ax(s.ax),
          ay(s.ay),
          ex(std::abs(s.dx) < kSnap ? 0 : s.dx),
          ey(std::abs(s.dy) < kSnap ? 0 : s.dy),
          by(ay + ey),
          q(ex * ex + ey * ey),
          slope(ey != 0 ? ex / ey : 0),
          inverseEx(ex != 0 ? 1 / ex : 0),
          tEnd(q * inverseEx),
          slabOuter(0),
          slabInner(0),
          dot(q == 0) {
        if (ey != 0) {
            // How far apart along a row two lines parallel to the segment
            // lie, per unit of their distance.
            const double along = std::sqrt(q) / std::abs(ey);
            slabOuter = outerR * along;
            slabInner = innerR * along;
        }
    }
};

// A closed interval of a row, relative to the segment's first end; empty
// when lo > hi.
struct Span {
    double lo = kInfinity;
    double hi = -kInfinity;
    bool empty() const { return lo > hi; }
    void add(double l, double h) {
        lo = std::min(lo, l);
        hi = std::max(hi, h);
    }
};

// Where the row at height fy above the first end meets the points within
// radius R (R2 = R², slab = the band's half width along the row) of the
// segment, given the row's chords of the discs at the first and second end
// (hA, hB: half widths, negative where the row misses the disc). The
// capsule is convex, so this is one interval: the hull of where the row meets
// the two end discs and the band between them.
inline Span capsuleSpan(const SpanGeometry& g, double fy, double R2, double slab, double hA,
                        double hB) {
    Span span;
    if (hA >= 0) span.add(-hA, hA);
    if (g.dot) return span;
    if (hB >= 0) span.add(g.ex - hB, g.ex + hB);
    // The band: perpendicular distance within R, projection within a..b.
    double lo = -kInfinity, hi = kInfinity;
    if (g.ey != 0) {
        const double c = fy * g.slope;
        lo = c - slab;
        hi = c + slab;
    } else if (fy * fy > R2) {
        return span;
    }
    if (g.ex != 0) {
        const double t0 = -fy * g.ey * g.inverseEx, t1 = t0 + g.tEnd;
        lo = std::max(lo, std::min(t0, t1));
        hi = std::min(hi, std::max(t0, t1));
    } else if (const double along = fy * g.ey; along < 0 || along > g.q) {
        return span;
    }
    if (lo <= hi) span.add(lo, hi);
    return span;
}

// The per-segment state of the row sweep.
struct SweepSegment {
    const Segment* s;
    SegmentBox box;
    double inverseQ;
    SpanGeometry geometry;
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

#if defined(__SSE2__)
// The same arithmetic on two pixels at once, one channel per 16-bit lane.
// Every intermediate stays below 2^16, where x / 255 is exactly
// (x · 0x8081) >> 23.
inline __m128i divide255(__m128i x) {
    return _mm_srli_epi16(_mm_mulhi_epu16(x, _mm_set1_epi16(static_cast<short>(0x8081))), 7);
}

// "Over" of the colour c (alpha lanes 255, so that A' = w + …) at alpha w.
// With w = 0 it returns the destination unchanged, so pixels without
// coverage need no branch.
inline __m128i overLanes(__m128i dst, __m128i c, __m128i w) {
    const __m128i round = _mm_set1_epi16(127);
    const __m128i i = _mm_sub_epi16(_mm_set1_epi16(255), w);
    return _mm_add_epi16(divide255(_mm_add_epi16(_mm_mullo_epi16(c, w), round)),
                         divide255(_mm_add_epi16(_mm_mullo_epi16(dst, i), round)));
}

inline __m128i eraseLanes(__m128i dst, __m128i v) {
    return divide255(_mm_mullo_epi16(dst, _mm_sub_epi16(_mm_set1_epi16(255), v)));
}
#endif

// Composites one row of coverage onto the raster row, and clears the
// coverage it read for the next row.
class RowCompositor {
  public:
    RowCompositor(const Stroke& stroke, RasterPath path)
        : vector_(path != RasterPath::Plain),
          eraser_(stroke.Tool == Tool::Eraser),
          k_(stroke.Tool == Tool::Highlighter ? kHighlighterOpacity : kInkOpacity),
          wFull_((255 * k_ + 127) / 255),
          cr_(stroke.Color.R),
          cg_(stroke.Color.G),
          cb_(stroke.Color.B) {}

    // Composites the pixels lo ≤ x < hi. Groups of four may reach past hi,
    // up to end: pixels without coverage keep their value, and each pixel's
    // coverage is cleared as it is used, so a later run of the row does not
    // paint it again.
    void operator()(std::uint32_t* dst, std::uint8_t* cover, int lo, int hi, int end) const {
        int i = lo;
#if defined(__SSE2__)
        if (vector_)
            i = eraser_ ? fourAtATime<true>(dst, cover, lo, hi, end)
                        : fourAtATime<false>(dst, cover, lo, hi, end);
#endif
        if (eraser_)
            run(dst, cover, i, hi, [](std::uint32_t px, std::uint32_t v) { return erase(px, v); });
        else
            run(dst, cover, i, hi, [this](std::uint32_t px, std::uint32_t v) {
                const std::uint32_t w = v == 255 ? wFull_ : (v * k_ + 127) / 255;
                return w == 0 ? px : over(px, cr_, cg_, cb_, w);
            });
    }

  private:
    // Skips empty stretches eight bytes at a time.
    template <class Blend>
    static void run(std::uint32_t* dst, std::uint8_t* cover, int lo, int hi, Blend blend) {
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
            cover[i] = 0;
            if (v != 0) dst[i] = blend(dst[i], v);
            ++i;
        }
    }

#if defined(__SSE2__)
    // Composites whole groups of four pixels; returns where the rest starts.
    template <bool Eraser>
    int fourAtATime(std::uint32_t* dst, std::uint8_t* cover, int lo, int hi, int end) const {
        const __m128i zero = _mm_setzero_si128();
        const __m128i colour = _mm_setr_epi16(
            static_cast<short>(cb_), static_cast<short>(cg_), static_cast<short>(cr_), 255,
            static_cast<short>(cb_), static_cast<short>(cg_), static_cast<short>(cr_), 255);
        const __m128i k = _mm_set1_epi16(static_cast<short>(k_));
        const __m128i round = _mm_set1_epi16(127);
        // Most of a stroke is fully covered, at one alpha: its colour term
        // and the destination's factor are the same for every pixel.
        const __m128i wFull = _mm_set1_epi16(static_cast<short>(wFull_));
        const __m128i colourFull = divide255(_mm_add_epi16(_mm_mullo_epi16(colour, wFull), round));
        const __m128i keepFull = _mm_set1_epi16(static_cast<short>(255 - wFull_));
        int i = lo;
        for (; i < hi && i + 4 <= end; i += 4) {
            if (!Eraser && i + 8 <= end) {
                std::uint64_t eight;
                std::memcpy(&eight, cover + i, 8);
                if (eight == ~std::uint64_t{0}) {
                    std::memset(cover + i, 0, 8);
                    auto* p = reinterpret_cast<__m128i*>(dst + i);
                    const __m128i a = _mm_loadu_si128(p), b = _mm_loadu_si128(p + 1);
                    auto blend = [&](__m128i lanes) {
                        return _mm_add_epi16(
                            colourFull,
                            divide255(_mm_add_epi16(_mm_mullo_epi16(lanes, keepFull), round)));
                    };
                    _mm_storeu_si128(p, _mm_packus_epi16(blend(_mm_unpacklo_epi8(a, zero)),
                                                         blend(_mm_unpackhi_epi8(a, zero))));
                    _mm_storeu_si128(p + 1, _mm_packus_epi16(blend(_mm_unpacklo_epi8(b, zero)),
                                                             blend(_mm_unpackhi_epi8(b, zero))));
                    i += 4;
                    continue;
                }
            }
            std::uint32_t four;
            std::memcpy(&four, cover + i, 4);
            if (four == 0) continue;
            std::memset(cover + i, 0, 4);
            // Each pixel's coverage in all four of its channel lanes.
            __m128i v = _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(four)), zero);
            v = _mm_unpacklo_epi16(v, v);
            __m128i vLo = _mm_unpacklo_epi32(v, v), vHi = _mm_unpackhi_epi32(v, v);
            auto* p = reinterpret_cast<__m128i*>(dst + i);
            const __m128i px = _mm_loadu_si128(p);
            const __m128i pLo = _mm_unpacklo_epi8(px, zero), pHi = _mm_unpackhi_epi8(px, zero);
            __m128i rLo, rHi;
            if constexpr (Eraser) {
                rLo = eraseLanes(pLo, vLo);
                rHi = eraseLanes(pHi, vHi);
            } else {
                vLo = divide255(_mm_add_epi16(_mm_mullo_epi16(vLo, k), round));
                vHi = divide255(_mm_add_epi16(_mm_mullo_epi16(vHi, k), round));
                rLo = overLanes(pLo, colour, vLo);
                rHi = overLanes(pHi, colour, vHi);
            }
            _mm_storeu_si128(p, _mm_packus_epi16(rLo, rHi));
        }
        return i;
    }
#endif

    bool vector_;
    bool eraser_;
    std::uint32_t k_, wFull_, cr_, cg_, cb_;
};

// Segments bucketed by the rows of their boxes, in groups of rowsPerBucket
// rows; within a bucket in stroke order.
struct RowBuckets {
    std::vector<int> offsets;  // per bucket, plus one
    std::vector<int> items;    // indices into the sweep segments

    RowBuckets(const std::vector<SweepSegment>& sweep, const PixelBox& box, int rowsPerBucket)
        : offsets(
              static_cast<std::size_t>((box.bottom - box.top + rowsPerBucket - 1) / rowsPerBucket) +
                  1,
              0) {
        auto buckets = [&](const SweepSegment& g) {
            return IntRange{(g.box.rows.lo - box.top) / rowsPerBucket,
                            (g.box.rows.hi - 1 - box.top) / rowsPerBucket + 1};
        };
        for (const SweepSegment& g : sweep) {
            const IntRange k = buckets(g);
            for (int b = k.lo; b < k.hi; ++b) ++offsets[static_cast<std::size_t>(b) + 1];
        }
        for (std::size_t i = 1; i < offsets.size(); ++i) offsets[i] += offsets[i - 1];
        items.resize(static_cast<std::size_t>(offsets.back()));
        std::vector<int> next(offsets.begin(), offsets.end() - 1);
        for (std::size_t i = 0; i < sweep.size(); ++i) {
            const IntRange k = buckets(sweep[i]);
            for (int b = k.lo; b < k.hi; ++b)
                items[static_cast<std::size_t>(next[static_cast<std::size_t>(b)]++)] =
                    static_cast<int>(i);
        }
    }
};

// Sorts the runs by their start and merges those that overlap or touch.
// Rows hold few runs, mostly in order already, so insertion sort is best.
void mergeRuns(std::vector<IntRange>& runs) {
    // Consecutive segments of a stroke mostly overlap: join those first.
    std::size_t joined = 0;
    for (std::size_t i = 1; i < runs.size(); ++i) {
        IntRange& last = runs[joined];
        if (runs[i].lo <= last.hi && runs[i].hi >= last.lo)
            last = {std::min(last.lo, runs[i].lo), std::max(last.hi, runs[i].hi)};
        else
            runs[++joined] = runs[i];
    }
    runs.resize(runs.empty() ? 0 : joined + 1);
    for (std::size_t i = 1; i < runs.size(); ++i) {
        const IntRange v = runs[i];
        std::size_t j = i;
        for (; j > 0 && runs[j - 1].lo > v.lo; --j) runs[j] = runs[j - 1];
        runs[j] = v;
    }
    std::size_t merged = 0;
    for (std::size_t i = 1; i < runs.size(); ++i) {
        if (runs[i].lo <= runs[merged].hi)
            runs[merged].hi = std::max(runs[merged].hi, runs[i].hi);
        else
            runs[++merged] = runs[i];
    }
    runs.resize(runs.empty() ? 0 : merged + 1);
}

// The pixels (relative to the box's left edge, within cols) whose centres
// lie in the span of a segment whose first end is at x = ax.
inline IntRange spanPixels(const Span& span, double ax, int left, IntRange cols) {
    // Clamped near the columns first, so that the conversions below stay in
    // range; an empty span comes out empty.
    const double colsLo = cols.lo - 1.0, colsHi = cols.hi + 1.0;
    const double lo = std::min(std::max(ax + span.lo - 0.5, colsLo), colsHi);
    const double hi = std::min(std::max(ax + span.hi - 0.5, colsLo), colsHi);
    // Ceiling and floor by truncation, without a library call.
    int first = static_cast<int>(lo);
    first += first < lo ? 1 : 0;
    int last = static_cast<int>(hi);
    last -= last > hi ? 1 : 0;
    first = std::max(first, cols.lo);
    const int end = std::min(last + 1, cols.hi);
    return first < end ? IntRange{first - left, end - left} : IntRange{0, 0};
}

// Every pixel of every segment's box takes the exact test, as the literal
// algorithm does; for coordinates beyond the fast path's safety margin.
void paintRowsExhaustive(std::span<std::uint32_t> pixels, int width, const PixelBox& box,
                         const std::vector<SweepSegment>& sweep, double r, const Stroke& stroke,
                         RasterPath path) {
    const RowBuckets buckets(sweep, box, 1);
    std::vector<std::uint8_t> cover(static_cast<std::size_t>(box.right - box.left));
    std::vector<IntRange> runs;
    const RowCompositor composite(stroke, path);
    for (int y = box.top; y < box.bottom; ++y) {
        const auto row = static_cast<std::size_t>(y - box.top);
        runs.clear();
        for (int k = buckets.offsets[row]; k < buckets.offsets[row + 1]; ++k) {
            const SegmentBox& sb = sweep[static_cast<std::size_t>(buckets.items[k])].box;
            runs.push_back({sb.cols.lo - box.left, sb.cols.hi - box.left});
        }
        mergeRuns(runs);
        const double py = y + 0.5;
        for (int k = buckets.offsets[row]; k < buckets.offsets[row + 1]; ++k) {
            const SweepSegment& g = sweep[static_cast<std::size_t>(buckets.items[k])];
            for (int x = g.box.cols.lo; x < g.box.cols.hi; ++x) {
                std::uint8_t& m = cover[static_cast<std::size_t>(x - box.left)];
                m = std::max(m, coverageByte(*g.s, r, x + 0.5, py));
            }
        }
        std::uint32_t* dst = pixels.data() + static_cast<std::size_t>(y) * width + box.left;
        for (const IntRange& run : runs) composite(dst, cover.data(), run.lo, run.hi, run.hi);
    }
}

// One segment's pixels in one row, relative to the box's left edge: those it
// may cover at all, and within them those it certainly covers fully.
struct RowPart {
    IntRange outer;
    IntRange inner;
    int segment;  // index into the sweep
};

// The rows are painted in bands of this many. A band's row parts are found
// just before its rows are painted, so that they are still in the cache when
// read, and the raster rows being blended are not pushed out by them.
constexpr int kBandRows = 64;

// A row's chords of a segment end's disc, for the outer and the inner
// radius: half their widths, or −infinity where the row misses the disc.
struct alignas(16) Chords {
    double outer;
    double inner;
};

#if defined(SCRIBOLTA_INK_WIDE)
// Lanes of a where the mask is set, else of b. Bitwise, since the compiler
// turns blendv on a comparison into a branch per lane.
SCRIBOLTA_WIDE_TARGET inline __m256d select(__m256d mask, __m256d a, __m256d b) {
    return _mm256_or_pd(_mm256_and_pd(mask, a), _mm256_andnot_pd(mask, b));
}

// (d, d, d + 1, d + 1): a value for two consecutive rows, twice each.
SCRIBOLTA_WIDE_TARGET inline __m256d rowPair(double d) {
    return _mm256_setr_pd(d, d, d + 1, d + 1);
}

// Half the widths of the chords that rows at heights d cut from discs of
// radii √R2, or −infinity where they miss.
SCRIBOLTA_WIDE_TARGET inline __m256d chordsAt(__m256d R2, __m256d d) {
    const __m256d zero = _mm256_setzero_pd();
    const __m256d h2 = _mm256_sub_pd(R2, _mm256_mul_pd(d, d));
    const __m256d h = _mm256_sqrt_pd(_mm256_max_pd(h2, zero));
    return select(_mm256_cmp_pd(h2, zero, _CMP_GE_OQ), h, _mm256_set1_pd(-kInfinity));
}
#endif

// Finds row parts band by band. Along one segment's rows the branches of the
// span formulas change only a few times, so the processor predicts them.
class BandParts {
  public:
    BandParts(double r, RasterPath path)
        : outerR_(r + 0.5 - 0.5 / 255 + kSpanMargin),
          innerR_(r - 0.5 - kSpanMargin),
          outerR2_(outerR_ * outerR_),
          innerR2_(innerR_ > 0 ? innerR_ * innerR_ : -1),
          vector_(path != RasterPath::Plain),
          wide_(path == RasterPath::Avx),
          atFirst_(kBandRows),
          atSecond_(kBandRows) {}

    // Finds the parts of the rows top ≤ y < bottom (at most kBandRows) of the
    // listed segments, which are in stroke order.
    void find(const std::vector<SweepSegment>& sweep, std::span<const int> segments, IntRange rows,
              int left) {
        rows_ = rows;
        offsets_.assign(static_cast<std::size_t>(rows.hi - rows.lo) + 1, 0);
        for (const int k : segments) {
            const IntRange own = intersect(sweep[static_cast<std::size_t>(k)].box.rows, rows);
            for (int y = own.lo; y < own.hi; ++y)
                ++offsets_[static_cast<std::size_t>(y - rows.lo) + 1];
        }
        for (std::size_t i = 1; i < offsets_.size(); ++i) offsets_[i] += offsets_[i - 1];
        if (parts_.size() < static_cast<std::size_t>(offsets_.back()))
            parts_.resize(static_cast<std::size_t>(offsets_.back()));
        ends_.assign(offsets_.begin(), offsets_.end() - 1);

        // A polyline's consecutive segments share the disc at their joint: the
        // chords one segment found for its second end serve as the next one's
        // first.
        const SweepSegment* previous = nullptr;
        for (const int k : segments) {
            const SweepSegment& g = sweep[static_cast<std::size_t>(k)];
            const IntRange reused =
                previous != nullptr && previous->s->bx == g.s->ax && previous->s->by == g.s->ay
                    ? intersect(previous->box.rows, rows)
                    : IntRange{0, 0};
            previous = &g;
            atFirst_.swap(atSecond_);
            const IntRange own = intersect(g.box.rows, rows);
            const SpanGeometry& geo = g.geometry;
#if defined(__SSE2__)
            if (vector_ && !geo.dot && geo.ex != 0 && geo.ey != 0) {
#if defined(SCRIBOLTA_INK_WIDE)
                if (wide_) {
                    slantedWide(g, k, own, reused, left);
                    continue;
                }
#endif
                slanted(g, k, own, reused, left);
                continue;
            }
#endif
            for (int y = own.lo; y < own.hi; ++y) {
                const auto row = static_cast<std::size_t>(y - rows.lo);
                const double fy = y + 0.5 - geo.ay;
                if (y < reused.lo || y >= reused.hi) atFirst_[row] = chords(fy);
                const Chords a = atFirst_[row], b = atSecond_[row] = chords(y + 0.5 - geo.by);
                const IntRange outer =
                    spanPixels(capsuleSpan(geo, fy, outerR2_, geo.slabOuter, a.outer, b.outer),
                               geo.ax, left, g.box.cols);
                if (outer.empty()) continue;
                IntRange inner{0, 0};
                if (innerR_ > 0)
                    inner = intersect(
                        outer,
                        spanPixels(capsuleSpan(geo, fy, innerR2_, geo.slabInner, a.inner, b.inner),
                                   geo.ax, left, g.box.cols));
                parts_[static_cast<std::size_t>(ends_[row]++)] = {outer, inner, k};
            }
        }
    }

    std::span<const RowPart> row(int y) const {
        const auto row = static_cast<std::size_t>(y - rows_.lo);
        return {parts_.data() + offsets_[row], parts_.data() + ends_[row]};
    }

  private:
    Chords chords(double d) const {
        const double h2o = outerR2_ - d * d, h2i = innerR2_ - d * d;
        return {h2o >= 0 ? std::sqrt(h2o) : -kInfinity, h2i >= 0 ? std::sqrt(h2i) : -kInfinity};
    }

#if defined(__SSE2__)
    // The general case, neither horizontal nor vertical nor a dot, with the
    // outer and the inner span side by side in the two lanes.
    void slanted(const SweepSegment& g, int k, IntRange own, IntRange reused, int left) {
        const SpanGeometry& geo = g.geometry;
        const __m128d R2 = _mm_setr_pd(outerR2_, innerR2_);
        const __m128d slab = _mm_setr_pd(geo.slabOuter, innerR_ > 0 ? geo.slabInner : -kInfinity);
        const __m128d inf = _mm_set1_pd(kInfinity), negInf = _mm_set1_pd(-kInfinity);
        const __m128d zero = _mm_setzero_pd();
        const __m128d ex = _mm_set1_pd(geo.ex);
        // The projection onto a..b runs over t0 + [tLo, tHi] along the row.
        const double along = -geo.ey * geo.inverseEx;
        const double tLo = geo.ex > 0 ? 0 : geo.tEnd, tHi = geo.ex > 0 ? geo.tEnd : 0;
        const double origin = geo.ax - 0.5;
        const __m128d firstMin = _mm_set1_pd(g.box.cols.lo), firstMax = _mm_set1_pd(g.box.cols.hi);
        const __m128d lastMin = _mm_set1_pd(g.box.cols.lo - 1.0),
                      lastMax = _mm_set1_pd(g.box.cols.hi - 1.0);
        const __m128i shift = _mm_set1_epi32(left);
        auto chordsAt = [&](double d) {
            const __m128d h2 = _mm_sub_pd(R2, _mm_set1_pd(d * d));
            const __m128d hit = _mm_cmpge_pd(h2, zero);
            const __m128d h = _mm_sqrt_pd(_mm_max_pd(h2, zero));
            return _mm_or_pd(_mm_and_pd(hit, h), _mm_andnot_pd(hit, negInf));
        };
        // floor of two doubles known to lie well within the int range.
        auto floor2 = [](__m128d v) {
            const __m128i t = _mm_cvttpd_epi32(v);
            const __m128d above = _mm_cmpgt_pd(_mm_cvtepi32_pd(t), v);
            return _mm_add_epi32(
                t, _mm_shuffle_epi32(_mm_castpd_si128(above), _MM_SHUFFLE(2, 0, 2, 0)));
        };
        for (int y = own.lo; y < own.hi; ++y) {
            const auto row = static_cast<std::size_t>(y - rows_.lo);
            const double fy = y + 0.5 - geo.ay;
            __m128d hA;
            if (y < reused.lo || y >= reused.hi)
                hA = chordsAt(fy);
            else
                hA = _mm_load_pd(&atFirst_[row].outer);
            const __m128d hB = chordsAt(y + 0.5 - geo.by);
            _mm_store_pd(&atSecond_[row].outer, hB);
            // The hull of the two end chords and the band between them.
            __m128d lo = _mm_min_pd(_mm_sub_pd(zero, hA), _mm_sub_pd(ex, hB));
            __m128d hi = _mm_max_pd(hA, _mm_add_pd(ex, hB));
            const double c = fy * geo.slope, t0 = fy * along;
            const __m128d bandLo =
                _mm_max_pd(_mm_sub_pd(_mm_set1_pd(c), slab), _mm_set1_pd(t0 + tLo));
            const __m128d bandHi =
                _mm_min_pd(_mm_add_pd(_mm_set1_pd(c), slab), _mm_set1_pd(t0 + tHi));
            const __m128d band = _mm_cmple_pd(bandLo, bandHi);
            lo = _mm_min_pd(lo, _mm_or_pd(_mm_and_pd(band, bandLo), _mm_andnot_pd(band, inf)));
            hi = _mm_max_pd(hi, _mm_or_pd(_mm_and_pd(band, bandHi), _mm_andnot_pd(band, negInf)));
            // Pixels whose centres lie within: ceil(origin + lo) up to and
            // including floor(origin + hi), within the segment's columns.
            const __m128d o = _mm_set1_pd(origin);
            const __m128d firstX = _mm_min_pd(_mm_max_pd(_mm_add_pd(o, lo), firstMin), firstMax);
            const __m128d lastX = _mm_min_pd(_mm_max_pd(_mm_add_pd(o, hi), lastMin), lastMax);
            const __m128i first =
                _mm_sub_epi32(_mm_setzero_si128(), floor2(_mm_sub_pd(_mm_setzero_pd(), firstX)));
            const __m128i end = _mm_sub_epi32(floor2(lastX), _mm_set1_epi32(-1));
            // (outer.lo, outer.hi, inner.lo, inner.hi)
            const __m128i ranges = _mm_sub_epi32(_mm_unpacklo_epi32(first, end), shift);
            RowPart part;
            _mm_storeu_si128(reinterpret_cast<__m128i*>(&part), ranges);
            if (part.outer.empty()) continue;
            part.inner = intersect(part.outer, part.inner);
            part.segment = k;
            parts_[static_cast<std::size_t>(ends_[row]++)] = part;
        }
    }
#endif

#if defined(SCRIBOLTA_INK_WIDE)
    // Adds a part given as (outer.lo, outer.hi, inner.lo, inner.hi) unless
    // its outer range is empty, with the inner range cut to the outer one.
    // The row has room for one part of every segment, so the slot is written
    // either way and only kept when the part is.
    SCRIBOLTA_WIDE_TARGET void keepWide(std::size_t row, __m128i ranges, int k) {
        const __m128i swapped = _mm_shuffle_epi32(ranges, _MM_SHUFFLE(1, 0, 3, 2));
        ranges = _mm_blend_epi16(ranges, _mm_max_epi32(ranges, swapped), 0x30);
        ranges = _mm_blend_epi16(ranges, _mm_min_epi32(ranges, swapped), 0xC0);
        int& end = ends_[row];
        RowPart& slot = parts_[static_cast<std::size_t>(end)];
        _mm_storeu_si128(reinterpret_cast<__m128i*>(&slot), ranges);
        slot.segment = k;
        end += _mm_cvtsi128_si32(ranges) < _mm_extract_epi32(ranges, 1) ? 1 : 0;
    }

    // The same as slanted, two rows at a time where the processor has
    // 256-bit vectors: the lanes hold the upper row's outer and inner span,
    // then the lower row's.
    SCRIBOLTA_WIDE_TARGET void slantedWide(const SweepSegment& g, int k, IntRange own,
                                           IntRange reused, int left) {
        const SpanGeometry& geo = g.geometry;
        const __m256d R2 = _mm256_setr_pd(outerR2_, innerR2_, outerR2_, innerR2_);
        const double slabInner = innerR_ > 0 ? geo.slabInner : -kInfinity;
        const __m256d slab = _mm256_setr_pd(geo.slabOuter, slabInner, geo.slabOuter, slabInner);
        const __m256d inf = _mm256_set1_pd(kInfinity), negInf = _mm256_set1_pd(-kInfinity);
        const __m256d zero = _mm256_setzero_pd();
        const __m256d ex = _mm256_set1_pd(geo.ex);
        const __m256d slope = _mm256_set1_pd(geo.slope);
        const __m256d along = _mm256_set1_pd(-geo.ey * geo.inverseEx);
        const __m256d tLo = _mm256_set1_pd(geo.ex > 0 ? 0 : geo.tEnd);
        const __m256d tHi = _mm256_set1_pd(geo.ex > 0 ? geo.tEnd : 0);
        const __m256d origin = _mm256_set1_pd(geo.ax - 0.5);
        const __m256d firstMin = _mm256_set1_pd(g.box.cols.lo),
                      firstMax = _mm256_set1_pd(g.box.cols.hi);
        const __m256d lastMin = _mm256_set1_pd(g.box.cols.lo - 1.0),
                      lastMax = _mm256_set1_pd(g.box.cols.hi - 1.0);
        const __m128i shift = _mm_set1_epi32(left), one = _mm_set1_epi32(1);
        int y = own.lo;
        for (; y + 1 < own.hi; y += 2) {
            const auto row = static_cast<std::size_t>(y - rows_.lo);
            const __m256d fy = rowPair(y + 0.5 - geo.ay);
            const __m256d hA = y >= reused.lo && y + 1 < reused.hi
                                   ? _mm256_loadu_pd(&atFirst_[row].outer)
                                   : chordsAt(R2, fy);
            const __m256d hB = chordsAt(R2, rowPair(y + 0.5 - geo.by));
            _mm256_storeu_pd(&atSecond_[row].outer, hB);
            // The hull of the two end chords and the band between them.
            __m256d lo = _mm256_min_pd(_mm256_sub_pd(zero, hA), _mm256_sub_pd(ex, hB));
            __m256d hi = _mm256_max_pd(hA, _mm256_add_pd(ex, hB));
            const __m256d c = _mm256_mul_pd(fy, slope), t0 = _mm256_mul_pd(fy, along);
            const __m256d bandLo = _mm256_max_pd(_mm256_sub_pd(c, slab), _mm256_add_pd(t0, tLo));
            const __m256d bandHi = _mm256_min_pd(_mm256_add_pd(c, slab), _mm256_add_pd(t0, tHi));
            const __m256d band = _mm256_cmp_pd(bandLo, bandHi, _CMP_LE_OQ);
            lo = _mm256_min_pd(lo, select(band, bandLo, inf));
            hi = _mm256_max_pd(hi, select(band, bandHi, negInf));
            const __m256d firstX =
                _mm256_min_pd(_mm256_max_pd(_mm256_add_pd(origin, lo), firstMin), firstMax);
            const __m256d lastX =
                _mm256_min_pd(_mm256_max_pd(_mm256_add_pd(origin, hi), lastMin), lastMax);
            const __m128i first = _mm_sub_epi32(_mm256_cvttpd_epi32(_mm256_ceil_pd(firstX)), shift);
            const __m128i end = _mm_sub_epi32(
                _mm_add_epi32(_mm256_cvttpd_epi32(_mm256_floor_pd(lastX)), one), shift);
            keepWide(row, _mm_unpacklo_epi32(first, end), k);
            keepWide(row + 1, _mm_unpackhi_epi32(first, end), k);
        }
        if (y < own.hi) slanted(g, k, {y, own.hi}, reused, left);
    }
#endif

    double outerR_, innerR_, outerR2_, innerR2_;
    IntRange rows_{0, 0};
    bool vector_, wide_;
    std::vector<Chords> atFirst_, atSecond_;  // per row of the band
    std::vector<int> offsets_;                // per row of the band, plus one
    std::vector<int> ends_;                   // per row: where its parts end
    std::vector<RowPart> parts_;
};

// A row's work before its edges: the stretches certainly full, and the runs
// that may receive ink, sorted and disjoint.
struct RowPlan {
    std::vector<IntRange> fills;
    std::vector<IntRange> runs;
    // Per part with a full stretch: the fill that took it in. Its edges need
    // tests only outside that fill.
    std::vector<int> fillOf;

    void make(std::span<const RowPart> parts) {
        fills.clear();
        runs.clear();
        fillOf.resize(parts.size());
        // Consecutive segments mostly overlap: join their stretches as they
        // come.
        IntRange fill{0, 0}, run{0, 0};
        auto add = [](std::vector<IntRange>& to, IntRange& pending, IntRange c) {
            if (c.lo <= pending.hi && c.hi >= pending.lo) {
                pending = {std::min(pending.lo, c.lo), std::max(pending.hi, c.hi)};
            } else {
                if (!pending.empty()) to.push_back(pending);
                pending = c;
            }
        };
        for (std::size_t j = 0; j < parts.size(); ++j) {
            const RowPart& part = parts[j];
            if (!part.inner.empty()) {
                add(fills, fill, part.inner);
                // The pending fill goes in when the next gap comes.
                fillOf[j] = static_cast<int>(fills.size());
            }
            add(runs, run, part.outer);
        }
        if (!fill.empty()) fills.push_back(fill);
        if (!run.empty()) runs.push_back(run);
        mergeRuns(runs);
    }

    // Starts fetching the raster pixels of the runs. Rows are a raster's
    // width apart, too far for the processor's own prefetching, so without
    // this every stretch of ink waits for memory.
    void prefetch(const std::uint32_t* line) const {
        constexpr int kLine = 64 / sizeof(std::uint32_t);
        for (const IntRange& run : runs) {
            for (int x = run.lo; x < run.hi; x += kLine) __builtin_prefetch(line + x, 1);
            __builtin_prefetch(line + run.hi - 1, 1);
        }
    }
};

// Rounding boundaries of the coverage byte closer than this, in units of the
// byte, to the value from an estimated distance are settled by the exact
// test. Within the fast path's limits the estimate is off by less than a
// hundredth of it.
constexpr double kByteTie = 1.0 / 1024;

// The coverage byte from an estimated squared distance, or −1 when the
// estimate lies too close to a rounding boundary to tell. Without branches:
// whether an edge pixel is in or out is anybody's guess.
inline int estimatedByte(double r, double d2) {
    // The byte is floor(v) clamped to 0..255; its boundaries are the
    // integers 1 to 255.
    const double v = std::min(std::max((0.5 + r - std::sqrt(d2)) * 255 + 0.5, 0.5), 255.5);
    const int k = static_cast<int>(v);
    const double fromMiddle = std::abs(v - k - 0.5);
    return fromMiddle > 0.5 - kByteTie ? -1 : k;
}

// Paints the segments row by row; each row's coverage is composited as soon
// as it is known, while it is still in the cache.
//
// In each row every segment's capsule is met in one interval, found in
// closed form for two radii: an inner one within which every pixel is
// certainly full, and an outer one beyond which every pixel is certainly
// empty (both with the safety margin). Since within one stroke the larger
// coverage wins, the pixels inside any segment's inner interval are full
// without further work; only the thin edge between the two radii takes a
// distance test, from a cheap estimate of the distance where that cannot
// change the byte.
void paintRowsFast(std::span<std::uint32_t> pixels, int width, const PixelBox& box,
                   const std::vector<SweepSegment>& sweep, double r, const Stroke& stroke,
                   RasterPath path) {
    const RowBuckets bands(sweep, box, kBandRows);
    BandParts band(r, path);
    const int n = box.right - box.left;
    std::vector<std::uint8_t> cover(static_cast<std::size_t>(n), 0);
    RowPlan plan, nextPlan;
    const RowCompositor composite(stroke, path);
    auto line = [&](int y) {
        return pixels.data() + static_cast<std::size_t>(y) * width + box.left;
    };

    for (std::size_t b = 0; b + 1 < bands.offsets.size(); ++b) {
        const int bandTop = box.top + static_cast<int>(b) * kBandRows;
        const IntRange rows{bandTop, std::min(bandTop + kBandRows, box.bottom)};
        band.find(sweep,
                  std::span<const int>(bands.items.data() + bands.offsets[b],
                                       bands.items.data() + bands.offsets[b + 1]),
                  rows, box.left);
        nextPlan.make(band.row(rows.lo));
        nextPlan.prefetch(line(rows.lo));
        for (int y = rows.lo; y < rows.hi; ++y) {
            // Plan the next row first, so that its pixels arrive while this
            // one is painted.
            std::swap(plan, nextPlan);
            if (y + 1 < rows.hi) {
                nextPlan.make(band.row(y + 1));
                nextPlan.prefetch(line(y + 1));
            }
            const std::span<const RowPart> parts = band.row(y);
            if (parts.empty()) continue;
            const double py = y + 0.5;

            for (const IntRange& fill : plan.fills)
                std::memset(cover.data() + fill.lo, 255,
                            static_cast<std::size_t>(fill.hi - fill.lo));

            for (std::size_t j = 0; j < parts.size(); ++j) {
                const RowPart& part = parts[j];
                const SweepSegment& g = sweep[static_cast<std::size_t>(part.segment)];
                const Segment& s = *g.s;
                const double fy = py - s.ay;
                // Inlined by force: called twice, it would otherwise become a
                // call per part with the segment's values spilled around it.
                auto edge = [&](int lo, int hi) __attribute__((always_inline)) {
                    for (int x = lo; x < hi; ++x) {
                        const auto i = static_cast<std::size_t>(x);
                        if (cover[i] == 255) continue;
                        const double px = x + box.left + 0.5;
                        int v = estimatedByte(r, estimateD2(g, px - s.ax, fy));
                        if (v < 0) v = coverageByte(s, r, px, py);
                        cover[i] = std::max(cover[i], static_cast<std::uint8_t>(v));
                    }
                };
                if (part.inner.empty()) {
                    edge(part.outer.lo, part.outer.hi);
                } else {
                    const IntRange full = plan.fills[static_cast<std::size_t>(plan.fillOf[j])];
                    edge(part.outer.lo, full.lo);
                    edge(full.hi, part.outer.hi);
                }
            }

            std::uint32_t* dst = line(y);
            for (const IntRange& run : plan.runs) composite(dst, cover.data(), run.lo, run.hi, n);
        }
    }
}

void paintRows(std::span<std::uint32_t> pixels, int width, const PixelBox& box,
               const std::vector<Segment>& segments, double r, bool fast, const Stroke& stroke) {
    const double outerR = r + 0.5 - 0.5 / 255 + kSpanMargin;
    const double innerR = r - 0.5 - kSpanMargin;
    std::vector<SweepSegment> sweep;
    sweep.reserve(segments.size());
    for (const Segment& s : segments) {
        const SegmentBox sb = segmentBox(s, r, box);
        if (sb.rows.empty() || sb.cols.empty()) continue;
        sweep.push_back({&s, sb, s.q != 0 ? 1 / s.q : 0, SpanGeometry(s, outerR, innerR)});
    }
    const RasterPath path = detail::rasterPath();
    if (fast)
        paintRowsFast(pixels, width, box, sweep, r, stroke, path);
    else
        paintRowsExhaustive(pixels, width, box, sweep, r, stroke, path);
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
