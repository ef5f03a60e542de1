#pragma once
// Small frames built directly, for tests that need exact control over every
// grey level and every valid pixel.

#include <cstdint>
#include <random>

#include "screenanchor/Frame.h"

namespace scribolta::screenanchor::fixtures {

inline Frame uniformFrame(std::int64_t w, std::int64_t h, std::uint8_t grey) {
    const auto area = static_cast<std::size_t>(w * h);
    return Frame{w, h, std::vector<std::uint8_t>(area, grey), std::vector<std::uint8_t>(area, 1)};
}

// Grey levels drawn evenly from [low, high]: variance (high - low)^2 / 12
// roughly, so [0, 255] is strongly textured and [118, 138] is not.
inline Frame noiseFrame(std::int64_t w, std::int64_t h, std::uint32_t seed, int low = 0,
                        int high = 255) {
    Frame f = uniformFrame(w, h, 0);
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> level(low, high);
    for (auto& g : f.Gray) g = static_cast<std::uint8_t>(level(rng));
    return f;
}

}  // namespace scribolta::screenanchor::fixtures
