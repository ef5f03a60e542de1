#include <algorithm>
#include <cstdlib>

#include "screenanchor/Constants.h"
#include "screenanchor/PatchSearch.h"

namespace scribolta::screenanchor::detail {

void CandidateList::offer(std::int64_t x, std::int64_t y, double score) {
    for (candidate& c : items_) {
        if (std::abs(c.x - x) <= mergeDistance && std::abs(c.y - y) <= mergeDistance) {
            if (score < c.score) c = {x, y, score};
            return;
        }
    }
    items_.push_back({x, y, score});
    // A replacement above may have left the list out of order, so the whole
    // list is sorted again; equal scores keep the order they were found in.
    std::ranges::stable_sort(items_, std::less<>{}, &candidate::score);
    if (items_.size() > maxCandidates) items_.resize(maxCandidates);
}

}  // namespace scribolta::screenanchor::detail
