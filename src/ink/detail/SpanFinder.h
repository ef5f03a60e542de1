#pragma once
// Span finding: where each row meets each segment's capsule, found in
// closed form for an inner radius (pixels certainly full) and an outer one
// (pixels beyond certainly empty), band by band of rows.

#include <algorithm>
#include <cmath>
#include <span>
#include <vector>

#include "ink/detail/RasterGeometry.h"
#include "ink/detail/RasterPath.h"
#include "ink/detail/RasterSimd.h"

namespace scribolta::ink::detail {
// Internal linkage: StrokeRasterizer.cpp is the only includer, and the
// compiler inlines across these parts as it would in one file.
namespace {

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
    // The segment starts where the one before it in the stroke ends. The
    // disc at that joint is then left to the earlier segment: a pixel whose
    // nearest point on this segment is its first end is no farther from the
    // earlier one, whose coverage wins anyway. So each segment's spans cover
    // only its band and the disc at its second end, which keeps the pixels
    // tested by more than one segment few.
    bool joined;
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
struct Chords {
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
          wide_(path == RasterPath::Avx) {}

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

        for (const int k : segments) {
            const SweepSegment& g = sweep[static_cast<std::size_t>(k)];
            const IntRange own = intersect(g.box.rows, rows);
            const SpanGeometry& geo = g.geometry;
#if defined(__SSE2__)
            if (vector_ && !geo.dot && geo.ex != 0 && geo.ey != 0) {
#if defined(SCRIBOLTA_INK_WIDE)
                if (wide_) {
                    slantedWide(g, k, own, left);
                    continue;
                }
#endif
                slanted(g, k, own, left);
                continue;
            }
#endif
            for (int y = own.lo; y < own.hi; ++y) {
                const auto row = static_cast<std::size_t>(y - rows.lo);
                const double fy = y + 0.5 - geo.ay;
                const Chords a = g.joined ? Chords{-kInfinity, -kInfinity} : chords(fy);
                const Chords b = chords(y + 0.5 - geo.by);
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
    void slanted(const SweepSegment& g, int k, IntRange own, int left) {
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
            const __m128d hA = g.joined ? negInf : chordsAt(fy);
            const __m128d hB = chordsAt(y + 0.5 - geo.by);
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
    SCRIBOLTA_WIDE_TARGET void slantedWide(const SweepSegment& g, int k, IntRange own, int left) {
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
            const __m256d hA = g.joined ? negInf : chordsAt(R2, fy);
            const __m256d hB = chordsAt(R2, rowPair(y + 0.5 - geo.by));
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
        if (y < own.hi) slanted(g, k, {y, own.hi}, left);
    }
#endif

    double outerR_, innerR_, outerR2_, innerR2_;
    IntRange rows_{0, 0};
    bool vector_, wide_;
    std::vector<int> offsets_;  // per row of the band, plus one
    std::vector<int> ends_;     // per row: where its parts end
    std::vector<RowPart> parts_;
};

}  // namespace
}  // namespace scribolta::ink::detail
