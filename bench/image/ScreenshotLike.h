#pragma once
// A seeded picture that compresses like a desktop screenshot: flat window
// chrome and panels, lines of small dark marks that stand in for text, and a
// smooth gradient such as a wallpaper or a photo would give.

#include <cstdint>

#include "image/Image.h"

namespace scribolta::image::bench {

Image screenshotLike(int width, int height, std::uint32_t seed);

}  // namespace scribolta::image::bench
