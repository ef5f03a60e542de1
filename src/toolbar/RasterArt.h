#pragma once
// A picture for the toolbar: opaque 0xFFRRGGBB pixels, rows from the top.
// Pixels of exactly the key colour are not part of the window.

#include <cstdint>
#include <vector>

namespace scribolta::toolbar {

inline constexpr std::uint32_t kKeyPixel = 0xFF010001;  // red 1, green 0, blue 1

struct rasterArt {
    std::vector<std::uint32_t> Pixels;
    int Width = 0;
    int Height = 0;

    bool empty() const { return Pixels.empty(); }
};

}  // namespace scribolta::toolbar
