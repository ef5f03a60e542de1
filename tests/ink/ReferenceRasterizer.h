#pragma once
// A literal, slow rasterizer written step by step from the definition of
// stroke painting, kept to check the fast one pixel by pixel (and used by the
// benchmarks as the baseline).

#include <cstdint>
#include <span>

#include "ink/Stroke.h"

namespace scribolta::ink::reference {

void paintStroke(std::span<std::uint32_t> pixels, int width, int height, const Stroke& stroke);

}  // namespace scribolta::ink::reference
