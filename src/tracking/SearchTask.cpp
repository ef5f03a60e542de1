#include "tracking/SearchTask.h"

#include <cstdlib>
#include <optional>

namespace scribolta::tracking {

namespace {

screenanchor::Match locate(const job& j, screenanchor::Search search) {
    if (!j.reference || !j.f) return {};
    return j.reference->Locate(*j.f, j.guess, search);
}

// Mean grey difference of one patch placed at (x, y) over its valid
// pixels; nullopt where it cannot be judged (outside the frame, or too much
// of it covered).
std::optional<double> patchError(const screenanchor::Frame& f, const screenanchor::patch& p,
                                 std::int64_t x, std::int64_t y) {
    if (x < 0 || y < 0 || x + 28 > f.W || y + 20 > f.H || p.pixels.empty()) return std::nullopt;
    std::int64_t sum = 0, count = 0;
    for (const screenanchor::sample& s : p.pixels) {
        const auto i = static_cast<std::size_t>((y + s.y) * f.W + x + s.x);
        if (!f.Valid[i]) continue;
        sum += std::abs(int{f.Gray[i]} - s.v);
        ++count;
    }
    if (100 * count < 80 * static_cast<std::int64_t>(p.pixels.size())) return std::nullopt;
    return static_cast<double>(sum) / static_cast<double>(count);
}

// The matcher accepts a displacement on which two of three patches agree.
// Where the third sits on another layer (a gutter, a sticky header) or the
// two match a line or a pixel off, the third does not fit there: the
// answer is taken only when every patch that can be judged fits, as well as
// the matcher asks of a single candidate.
bool everyPatchFits(const job& j, const screenanchor::Match& m) {
    if (!m.OK) return false;
    int judged = 0;
    for (const screenanchor::patch& p : j.reference->patches()) {
        auto e = patchError(*j.f, p, p.x + m.DX, p.y + m.DY);
        if (!e) continue;
        if (*e > 12) return false;
        ++judged;
    }
    return judged >= 2;
}

screenanchor::Match confirmed(const job& j, screenanchor::Search search) {
    const screenanchor::Match m = locate(j, search);
    return everyPatchFits(j, m) ? m : screenanchor::Match{};
}

// A fresh anchor searched across its own frame must be found exactly where
// it was made, and only there; content that repeats (lines at a fixed
// pitch) is found a period off as readily, so later answers for it cannot
// be trusted.
bool ambiguousInItsFrame(const job& j) {
    const screenanchor::Match self = locate(j, screenanchor::Search::Wide);
    return !self.OK || self.DX != 0 || self.DY != 0;
}

}  // namespace

std::vector<trackResult> runSearches(const std::vector<job>& jobs, Pass pass,
                                     std::size_t wideCursor) {
    std::vector<trackResult> results;
    results.reserve(jobs.size());
    for (const job& j : jobs) {
        trackResult r{j.v, confirmed(j, screenanchor::Search::Narrow), j.area};
        if (j.checkReference) r.checked = true, r.ambiguous = ambiguousInItsFrame(j);
        results.push_back(r);
    }
    if (pass == Pass::Wide && !jobs.empty()) {
        const auto start = std::chrono::steady_clock::now();
        for (std::size_t n = 0; n < jobs.size(); ++n) {
            if (std::chrono::steady_clock::now() - start >= kWideBudget) break;
            const std::size_t k = (wideCursor + n) % jobs.size();
            if (results[k].found.OK) continue;
            results[k].found = confirmed(jobs[k], screenanchor::Search::Wide);
        }
    }
    return results;
}

}  // namespace scribolta::tracking
