/*
 * Rates and builds patches from the valid pixels of a block whose top-left corner is given.
 * blockQuality gathers only the integer sums and the count of valid probe positions, cheaply
 * enough for every corner of the anchor's search. makePatch gathers the same sums while it records
 * the pixels and then the probes. So a block that blockQuality accepts gets the same variance and
 * at least minProbes probes when built. Neither function checks bounds: the block must lie in the
 * frame.
 */
#include "screenanchor/PatchBuilder.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "screenanchor/Constants.h"

namespace scribolta::screenanchor::detail {

namespace {

struct BlockStats {
    std::int64_t count = 0;
    std::int64_t sum = 0;
    std::int64_t sumOfSquares = 0;
};

// Mean and variance are computed from integer sums in exactly this way
// wherever they are needed, so that equal blocks always get equal qualities.
struct Texture {
    double mean = 0;
    double variance = 0;
};

Texture textureOf(const BlockStats& s) {
    // Variance is the mean of the squares minus the squared mean. Pixels of 0 and 255 in equal
    // numbers give mean 127.5 and variance 16256.25, so quality 127.5.
    const double mean = static_cast<double>(s.sum) / static_cast<double>(s.count);
    const double variance =
        static_cast<double>(s.sumOfSquares) / static_cast<double>(s.count) - mean * mean;
    return {mean, variance};
}

BlockStats statsOf(const Frame& frame, std::int64_t x, std::int64_t y) {
    BlockStats s;
    for (int i = 0; i < patchHeight; ++i) {
        const std::uint8_t* grey = frame.Gray.data() + (y + i) * frame.W + x;
        const std::uint8_t* valid = frame.Valid.data() + (y + i) * frame.W + x;
        std::uint32_t count = 0;
        std::uint32_t sum = 0;
        std::uint32_t squares = 0;
        for (int j = 0; j < patchWidth; ++j) {
            // Multiplying by taken zeroes an invalid pixel's value and square without a branch;
            // each row's sums are widened to 64 bits before the next row.
            const std::uint32_t taken = valid[j] != 0 ? 1 : 0;
            const std::uint32_t v = grey[j] * taken;
            count += taken;
            sum += v;
            squares += v * v;
        }
        s.count += count;
        s.sum += sum;
        s.sumOfSquares += squares;
    }
    return s;
}

std::int64_t validProbePositions(const Frame& frame, std::int64_t x, std::int64_t y) {
    std::int64_t n = 0;
    for (int row : probeRows) {
        for (int column : probeColumns) {
            n += frame.Valid[(y + row) * frame.W + x + column] != 0 ? 1 : 0;
        }
    }
    return n;
}

}  // namespace

patch makePatch(const Frame& frame, std::int64_t x, std::int64_t y) {
    patch p;
    p.x = x;
    p.y = y;
    p.pixels.reserve(patchArea);
    BlockStats stats;
    for (int i = 0; i < patchHeight; ++i) {
        for (int j = 0; j < patchWidth; ++j) {
            const std::int64_t at = (y + i) * frame.W + x + j;
            if (frame.Valid[at] == 0) continue;
            const int v = frame.Gray[at];
            // Pixels are stored relative to the corner and only where valid, so the patch's pixel
            // count is its count of valid pixels.
            p.pixels.push_back({j, i, v});
            ++stats.count;
            stats.sum += v;
            stats.sumOfSquares += v * v;
        }
    }
    // A block that fails either test keeps its pixels but gets no probes, and its quality is not
    // set.
    if (stats.count < minValidPixels) return p;
    const Texture texture = textureOf(stats);
    if (texture.variance < minVariance) return p;

    for (int row : probeRows) {
        for (int column : probeColumns) {
            const std::int64_t at = (y + row) * frame.W + x + column;
            if (frame.Valid[at] != 0) p.probes.push_back({column, row, frame.Gray[at]});
        }
    }
    // Distinctive probes first: a misplaced patch then fails the probe test
    // after few comparisons. Equal distances keep grid order.
    std::stable_sort(p.probes.begin(), p.probes.end(), [&](const sample& a, const sample& b) {
        return std::abs(a.v - texture.mean) > std::abs(b.v - texture.mean);
    });
    // Quality is the standard deviation of the block's valid pixels.
    p.quality = std::sqrt(texture.variance);
    return p;
}

double blockQuality(const Frame& frame, std::int64_t x, std::int64_t y) {
    const BlockStats stats = statsOf(frame, x, y);
    if (stats.count < minValidPixels) return 0;
    const Texture texture = textureOf(stats);
    if (texture.variance < minVariance) return 0;
    if (validProbePositions(frame, x, y) < static_cast<std::int64_t>(minProbes)) return 0;
    return std::sqrt(texture.variance);
}

}  // namespace scribolta::screenanchor::detail
