#pragma once
// Searching one patch in a frame: the positions where it fits well, best
// first, with close positions merged.

#include <cstdint>
#include <vector>

#include "screenanchor/Anchor.h"
#include "screenanchor/Frame.h"

namespace scribolta::screenanchor::detail {

// A position of a patch in the new frame, or a displacement, with its mean
// absolute grey difference (lower is better).
struct candidate {
    std::int64_t x = 0;
    std::int64_t y = 0;
    double score = 0;
};

// Keeps the best few positions found, one per neighbourhood.
class CandidateList {
  public:
    // A position close to one already held replaces it only when strictly
    // better; a new one is kept when it is among the best maxCandidates.
    void offer(std::int64_t x, std::int64_t y, double score);
    const std::vector<candidate>& items() const { return items_; }

  private:
    std::vector<candidate> items_;
};

// The positions of patch p's corner in frame, best first. (ex, ey) is where
// the corner is expected: its remembered place plus the guessed
// displacement. The frame must be well formed.
std::vector<candidate> matches(const Frame& frame, Search search, const patch& p, std::int64_t ex,
                               std::int64_t ey);

}  // namespace scribolta::screenanchor::detail
