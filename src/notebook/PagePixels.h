#pragma once
// A notebook page as it is seen and exported: the ink laid over squared
// paper with a pink margin line.

#include <cstdint>
#include <span>
#include <vector>

#include "ink/Drawing.h"

namespace scribolta::notebook {

inline constexpr int kMarginX = 72;
inline constexpr int kSquare = 24;

// 1200 × 800 opaque 0xFFRRGGBB pixels: the drawing's raster (premultiplied,
// of the page's size) over the paper. A drawing of another size shows the
// paper alone.
std::vector<std::uint32_t> notebookPagePixels(const ink::Drawing& drawing);
// The same for a raster of ink given apart from its drawing (a copy with
// the stroke in progress painted on it).
std::vector<std::uint32_t> notebookPagePixels(std::span<const std::uint32_t> ink);

}  // namespace scribolta::notebook
