#include "tracking/SearchTask.h"

namespace scribolta::tracking {

namespace {

screenanchor::Match locate(const job& j, screenanchor::Search search) {
    if (!j.reference || !j.f) return {};
    return j.reference->Locate(*j.f, j.guess, search);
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
        trackResult r{j.v, locate(j, screenanchor::Search::Narrow), j.area};
        if (j.checkReference) r.checked = true, r.ambiguous = ambiguousInItsFrame(j);
        results.push_back(r);
    }
    if (pass == Pass::Wide && !jobs.empty()) {
        const auto start = std::chrono::steady_clock::now();
        for (std::size_t n = 0; n < jobs.size(); ++n) {
            if (std::chrono::steady_clock::now() - start >= kWideBudget) break;
            const std::size_t k = (wideCursor + n) % jobs.size();
            if (results[k].found.OK) continue;
            results[k].found = locate(jobs[k], screenanchor::Search::Wide);
        }
    }
    return results;
}

}  // namespace scribolta::tracking
