/*
 * Builds and locates anchors one sample at a time. referenceNew cuts 28 x 20 blocks on a grid
 * around the point and keeps textured blocks whose probes survive. It ranks them by standard
 * deviation discounted by distance and picks up to three that are spaced apart. referenceLocate
 * finds scored candidate positions for each patch, turns them into displacements and keeps those
 * that at least two patches agree on. It accepts the best only when it is good and clearly ahead
 * of the next.
 */
#include "screenanchor/ReferenceMatcher.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace scribolta::screenanchor::reference {

namespace {

// Holds a position and a mean absolute grey error, where lower is better. In referenceLocate's
// results, x and y hold a displacement and score holds the combined error.
struct candidate {
    std::int64_t x = 0;
    std::int64_t y = 0;
    double score = 0;
};

// A patch without probes is returned when fewer than 476 of the 560 pixels (85%) are valid or the
// variance is below 140. The caller's 12-probe test then drops it.
patch makePatch(const Frame& f, std::int64_t x, std::int64_t y) {
    patch p;
    p.x = x;
    p.y = y;
    for (int i = 0; i < 20; ++i) {
        for (int j = 0; j < 28; ++j) {
            const std::int64_t at = (y + i) * f.W + x + j;
            if (f.Valid[at] != 0) p.pixels.push_back({j, i, f.Gray[at]});
        }
    }
    const auto n = static_cast<std::int64_t>(p.pixels.size());
    if (n < 476) return p;
    std::int64_t sum = 0;
    std::int64_t squares = 0;
    for (const sample& s : p.pixels) {
        sum += s.v;
        squares += s.v * s.v;
    }
    const double mean = static_cast<double>(sum) / static_cast<double>(n);
    // Variance is the mean of the squares minus the square of the mean.
    const double variance = static_cast<double>(squares) / static_cast<double>(n) - mean * mean;
    if (variance < 140) return p;
    for (int row : {2, 7, 12, 17}) {
        for (int column : {2, 8, 14, 20, 26}) {
            const std::int64_t at = (y + row) * f.W + x + column;
            if (f.Valid[at] != 0) p.probes.push_back({column, row, f.Gray[at]});
        }
    }
    // Probes furthest from the mean come first. stable_sort keeps row-major grid order among equal
    // distances.
    std::stable_sort(p.probes.begin(), p.probes.end(), [&](const sample& a, const sample& b) {
        return std::abs(a.v - mean) > std::abs(b.v - mean);
    });
    p.quality = std::sqrt(variance);
    return p;
}

// Returns the mean absolute difference over the samples whose frame pixel is valid. It returns 1e9
// when the block does not fit or when fewer than 80% of samples are valid; for 20 probes, 16 must
// be. In probe mode it gives up once 4 or more probes exceed count * limit + 30. With limit 18,
// that means a sum above 102 after 4 probes.
double errorAt(const Frame& f, std::int64_t x, std::int64_t y, const patch& p, bool probesOnly,
               double limit) {
    if (x < 0 || y < 0 || x + 28 > f.W || y + 20 > f.H) return 1e9;
    const std::vector<sample>& list = probesOnly ? p.probes : p.pixels;
    double sum = 0;
    std::int64_t count = 0;
    for (const sample& s : list) {
        const std::int64_t at = (y + s.y) * f.W + x + s.x;
        if (f.Valid[at] == 0) continue;
        sum += std::abs(int{f.Gray[at]} - s.v);
        ++count;
        if (probesOnly && count >= 4 && sum > static_cast<double>(count) * limit + 30) return 1e9;
    }
    if (100 * count < 80 * static_cast<std::int64_t>(list.size())) return 1e9;
    return sum / static_cast<double>(count);
}

// Probes must average 18 or less before the full block is scored, and the full score must be 12 or
// less. A new position within 4 pixels on both axes of a listed one only replaces it when its
// score is lower. A repeated position therefore changes nothing.
void testPosition(const Frame& f, const patch& p, std::int64_t x, std::int64_t y,
                  std::vector<candidate>& list) {
    if (errorAt(f, x, y, p, true, 18) > 18) return;
    const double score = errorAt(f, x, y, p, false, 0);
    if (score > 12) return;
    for (candidate& c : list) {
        if (std::abs(c.x - x) <= 4 && std::abs(c.y - y) <= 4) {
            if (score < c.score) c = {x, y, score};
            return;
        }
    }
    list.push_back({x, y, score});
    // The list is re-sorted on each insertion and cut to the 12 lowest scores.
    std::stable_sort(list.begin(), list.end(),
                     [](const candidate& a, const candidate& b) { return a.score < b.score; });
    if (list.size() > 12) list.resize(12);
}

// Always tests the 9 x 9 window around the expected position.
std::vector<candidate> matches(const Frame& f, bool wide, const patch& p, std::int64_t ex,
                               std::int64_t ey) {
    std::vector<candidate> list;
    for (std::int64_t y = ey - 4; y <= ey + 4; ++y) {
        for (std::int64_t x = ex - 4; x <= ex + 4; ++x) testPosition(f, p, x, y, list);
    }
    if (wide) {
        // Wide search screens every even position with probes at the looser limit 44, then tests
        // all four positions of that 2 x 2 cell. For 800 x 520 that is x 0 to 772 and y 0 to 500.
        for (std::int64_t y = 0; y + 20 <= f.H; y += 2) {
            for (std::int64_t x = 0; x + 28 <= f.W; x += 2) {
                if (errorAt(f, x, y, p, true, 44) >= 44) continue;
                testPosition(f, p, x, y, list);
                testPosition(f, p, x + 1, y, list);
                testPosition(f, p, x, y + 1, list);
                testPosition(f, p, x + 1, y + 1, list);
            }
        }
    } else {
        // Narrow search covers moves along one axis: a 5-wide band through every row, then a
        // 5-tall band through every column.
        for (std::int64_t y = 0; y <= f.H - 20; ++y) {
            for (std::int64_t x = ex - 2; x <= ex + 2; ++x) testPosition(f, p, x, y, list);
        }
        for (std::int64_t x = 0; x <= f.W - 28; ++x) {
            for (std::int64_t y = ey - 2; y <= ey + 2; ++y) testPosition(f, p, x, y, list);
        }
    }
    return list;
}

}  // namespace

ReferenceAnchor referenceNew(const Frame& frame, Point p) {
    // W and H are recorded even when the frame's buffers do not match its size.
    ReferenceAnchor anchor{{}, frame.W, frame.H};
    if (frame.Gray.size() != static_cast<std::size_t>(frame.W * frame.H) ||
        frame.Valid.size() != frame.Gray.size()) {
        return anchor;
    }
    // For 800 x 520: max is 800, 800 / 3 = 266, capped to 150.
    const std::int64_t reach = std::min<std::int64_t>(std::max(frame.W, frame.H) / 3, 150);
    std::vector<patch> kept;
    // The grid starts at the point minus reach, clamped to 3, and steps 14 across and 12 down. It
    // stops before point plus reach, or where the block would come within 4 pixels of the right or
    // bottom edge.
    for (std::int64_t y = std::max<std::int64_t>(p.y - reach, 3);
         y + 20 < frame.H - 3 && y < p.y + reach; y += 12) {
        for (std::int64_t x = std::max<std::int64_t>(p.x - reach, 3);
             x + 28 < frame.W - 3 && x < p.x + reach; x += 14) {
            patch candidatePatch = makePatch(frame, x, y);
            if (candidatePatch.probes.size() < 12) continue;
            // d runs from the block centre (x + 14, y + 10) to the point. At d = 120 the quality
            // is halved.
            const double dx = static_cast<double>(x + 14 - p.x);
            const double dy = static_cast<double>(y + 10 - p.y);
            const double d = std::sqrt(dx * dx + dy * dy);
            candidatePatch.quality = candidatePatch.quality / (1 + d / 120);
            kept.push_back(std::move(candidatePatch));
        }
    }
    // Patches are taken in descending quality, ties in grid order. A patch is kept only if it
    // differs from every chosen one by at least 36 in x or 28 in y, until three are kept.
    std::stable_sort(kept.begin(), kept.end(),
                     [](const patch& a, const patch& b) { return a.quality > b.quality; });
    for (patch& candidatePatch : kept) {
        if (anchor.patches.size() == 3) break;
        bool spaced = true;
        for (const patch& t : anchor.patches) {
            if (std::abs(candidatePatch.x - t.x) < 36 && std::abs(candidatePatch.y - t.y) < 28) {
                spaced = false;
            }
        }
        if (spaced) anchor.patches.push_back(std::move(candidatePatch));
    }
    return anchor;
}

Match referenceLocate(const ReferenceAnchor& anchor, const Frame& frame, Point guess, bool wide) {
    // Needs at least two patches and a frame of the anchor's size. Each patch is expected at its
    // own position plus the guess.
    if (anchor.patches.size() < 2 || frame.W != anchor.W || frame.H != anchor.H) return {};
    const std::size_t n = anchor.patches.size();
    std::vector<std::vector<candidate>> found(n);
    for (std::size_t i = 0; i < n; ++i) {
        const patch& p = anchor.patches[i];
        found[i] = matches(frame, wide, p, guess.x + p.x, guess.y + p.y);
    }
    std::vector<candidate> results;
    // Each candidate of patch j proposes a displacement. Every other patch contributes its
    // lowest-scoring candidate within 2 pixels of it, if any.
    for (std::size_t j = 0; j < n; ++j) {
        for (const candidate& q : found[j]) {
            const std::int64_t dx = q.x - anchor.patches[j].x;
            const std::int64_t dy = q.y - anchor.patches[j].y;
            double total = q.score;
            std::int64_t agreeing = 1;
            for (std::size_t k = 0; k < n; ++k) {
                if (k == j) continue;
                bool any = false;
                double lowest = 0;
                for (const candidate& c : found[k]) {
                    const std::int64_t cdx = c.x - anchor.patches[k].x;
                    const std::int64_t cdy = c.y - anchor.patches[k].y;
                    if (std::abs(cdx - dx) <= 2 && std::abs(cdy - dy) <= 2 &&
                        (!any || c.score < lowest)) {
                        lowest = c.score;
                        any = true;
                    }
                }
                if (any) {
                    total += lowest;
                    ++agreeing;
                }
            }
            if (agreeing < 2) continue;
            // Combined score is the mean of the agreeing scores plus 2 for each patch that
            // disagrees. With three patches, scores 3 and 5 agreeing give 4 + 2 = 6.
            const double combined =
                total / static_cast<double>(agreeing) +
                2 * static_cast<double>(static_cast<std::int64_t>(n) - agreeing);
            bool merged = false;
            // Displacements within 4 pixels of a listed result merge into it, keeping the lower
            // score.
            for (candidate& r : results) {
                if (std::abs(r.x - dx) <= 4 && std::abs(r.y - dy) <= 4) {
                    if (combined < r.score) r = {dx, dy, combined};
                    merged = true;
                    break;
                }
            }
            if (!merged) results.push_back({dx, dy, combined});
        }
    }
    if (results.empty()) return {};
    std::stable_sort(results.begin(), results.end(),
                     [](const candidate& a, const candidate& b) { return a.score < b.score; });
    // Rejects a best score above 5. It also rejects a runner-up within 4 of the best, as on
    // repeating content.
    if (results[0].score > 5) return {};
    if (results.size() > 1 && results[1].score < results[0].score + 4) return {};
    return {results[0].x, results[0].y, true, results[0].score};
}

}  // namespace scribolta::screenanchor::reference
