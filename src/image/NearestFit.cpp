/*
 * Computes the size of an image scaled down to fit a box and, per target column or row, the source
 * index read by nearest-pixel sampling.
 */
#include "image/NearestFit.h"

#include <algorithm>

namespace scribolta::image {

std::pair<std::int64_t, std::int64_t> fitWithin(std::int64_t w, std::int64_t h, std::int64_t maxW,
                                                std::int64_t maxH) {
    // Example: 1920 × 1080 into 800 × 600 gives s = min(1, 0.4167, 0.5556) = 0.4167, so 800 × 450;
    // the 1 keeps small images from being enlarged.
    const double s = std::min({1.0, static_cast<double>(maxW) / static_cast<double>(w),
                               static_cast<double>(maxH) / static_cast<double>(h)});
    return {std::max<std::int64_t>(1, static_cast<std::int64_t>(static_cast<double>(w) * s)),
            std::max<std::int64_t>(1, static_cast<std::int64_t>(static_cast<double>(h) * s))};
}

std::vector<std::int64_t> nearestIndexes(std::int64_t to, std::int64_t from) {
    std::vector<std::int64_t> at(static_cast<std::size_t>(to));
    // Integer division floors; to 3 from 10 gives 0, 3, 6, and j < to keeps every index below
    // from.
    for (std::int64_t j = 0; j < to; ++j) at[static_cast<std::size_t>(j)] = j * from / to;
    return at;
}

}  // namespace scribolta::image
