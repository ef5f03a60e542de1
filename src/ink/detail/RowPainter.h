#pragma once
// The row sweep: each row's coverage built from its segments' spans (full
// stretches filled, edge pixels tested) and composited while it is still in
// the cache; and the exhaustive per-pixel sweep for coordinates beyond the
// fast path's limits.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <span>
#include <vector>

#include "ink/Stroke.h"
#include "ink/detail/RasterGeometry.h"
#include "ink/detail/RasterPath.h"
#include "ink/detail/RowCompositor.h"
#include "ink/detail/SpanFinder.h"

namespace scribolta::ink::detail {
// Internal linkage: StrokeRasterizer.cpp is the only includer, and the
// compiler inlines across these parts as it would in one file.
namespace {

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
    for (std::size_t i = 0; i < segments.size(); ++i) {
        const Segment& s = segments[i];
        const SegmentBox sb = segmentBox(s, r, box);
        if (sb.rows.empty() || sb.cols.empty()) continue;
        // A skipped earlier segment has its joint disc outside the box, so
        // leaving the disc to it loses nothing.
        const bool joined = i > 0 && segments[i - 1].bx == s.ax && segments[i - 1].by == s.ay;
        sweep.push_back({&s, sb, s.q != 0 ? 1 / s.q : 0, SpanGeometry(s, outerR, innerR), joined});
    }
    const RasterPath path = detail::rasterPath();
    if (fast)
        paintRowsFast(pixels, width, box, sweep, r, stroke, path);
    else
        paintRowsExhaustive(pixels, width, box, sweep, r, stroke, path);
}

}  // namespace
}  // namespace scribolta::ink::detail
