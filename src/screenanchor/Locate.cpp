#include <algorithm>
#include <cstdlib>

#include "screenanchor/Anchor.h"
#include "screenanchor/Constants.h"
#include "screenanchor/PatchSearch.h"

namespace scribolta::screenanchor {

namespace {

using namespace detail;

struct Displaced {
    std::int64_t dx = 0;
    std::int64_t dy = 0;
    double score = 0;
};

bool within(const Displaced& a, std::int64_t dx, std::int64_t dy, std::int64_t distance) {
    return std::abs(a.dx - dx) <= distance && std::abs(a.dy - dy) <= distance;
}

// Every patch's candidates as displacements from where the patch was.
std::vector<std::vector<Displaced>> displacements(const Frame& frame,
                                                  std::span<const patch> patches, Point guess,
                                                  Search search) {
    std::vector<std::vector<Displaced>> all;
    all.reserve(patches.size());
    for (const patch& p : patches) {
        std::vector<Displaced> own;
        for (const candidate& c : matches(frame, search, p, p.x + guess.x, p.y + guess.y)) {
            own.push_back({c.x - p.x, c.y - p.y, c.score});
        }
        all.push_back(std::move(own));
    }
    return all;
}

// Each candidate displacement is scored with the best agreeing candidate of
// every other patch; one that no other patch confirms is dropped, and
// patches that disagree add a penalty.
std::vector<Displaced> consensus(const std::vector<std::vector<Displaced>>& all) {
    const auto patches = static_cast<std::int64_t>(all.size());
    std::vector<Displaced> results;
    for (std::size_t j = 0; j < all.size(); ++j) {
        for (const Displaced& q : all[j]) {
            double total = q.score;
            std::int64_t agreeing = 1;
            for (std::size_t k = 0; k < all.size(); ++k) {
                if (k == j) continue;
                const Displaced* best = nullptr;
                for (const Displaced& c : all[k]) {
                    if (within(c, q.dx, q.dy, agreeDistance) && (!best || c.score < best->score)) {
                        best = &c;
                    }
                }
                if (best) {
                    total += best->score;
                    ++agreeing;
                }
            }
            if (agreeing < 2) continue;
            const double combined = total / static_cast<double>(agreeing) +
                                    disagreePenalty * static_cast<double>(patches - agreeing);
            auto near = std::ranges::find_if(
                results, [&](const Displaced& r) { return within(r, q.dx, q.dy, mergeDistance); });
            if (near == results.end()) {
                results.push_back({q.dx, q.dy, combined});
            } else if (combined < near->score) {
                *near = {q.dx, q.dy, combined};
            }
        }
    }
    return results;
}

}  // namespace

Match Anchor::Locate(const Frame& frame, Point guess, Search search) const {
    if (!Ready() || frame.W != w_ || frame.H != h_ || !wellFormed(frame)) return {};
    // A guess farther than this puts every searched position outside the
    // frame either way; the clamp only keeps the arithmetic from overflowing.
    guess.x = std::clamp(guess.x, -(w_ + 64), w_ + 64);
    guess.y = std::clamp(guess.y, -(h_ + 64), h_ + 64);

    std::vector<Displaced> results = consensus(displacements(frame, patches_, guess, search));
    if (results.empty()) return {};
    // Equal scores keep the order they were found in.
    std::ranges::stable_sort(results, std::less<>{}, &Displaced::score);
    const Displaced& best = results[0];
    if (best.score > acceptScore) return {};
    if (results.size() > 1 && results[1].score < best.score + runnerUpGap) return {};
    return {best.dx, best.dy, true, best.score};
}

}  // namespace scribolta::screenanchor
