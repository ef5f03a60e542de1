#pragma once
// Scaling down to fit a box, nearest pixel, without smoothing: the screen
// copies of the shared view and of content tracking.

#include <cstdint>
#include <utility>
#include <vector>

namespace scribolta::image {

// The size of a w × h image scaled by min(1, maxW / w, maxH / h), each side
// at least 1 (the scaled sides are cut to whole pixels).
std::pair<std::int64_t, std::int64_t> fitWithin(std::int64_t w, std::int64_t h, std::int64_t maxW,
                                                std::int64_t maxH);

// For each of `to` target columns (or rows), the source column of `from`
// that nearest-pixel sampling reads: ⌊from × j / to⌋.
std::vector<std::int64_t> nearestIndexes(std::int64_t to, std::int64_t from);

}  // namespace scribolta::image
