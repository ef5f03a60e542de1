// The dashed frame drawn around the selected strokes.
#include <algorithm>
#include <cmath>
#include <limits>

#include "ink/Drawing.h"
#include "ink/StrokeRasterizer.h"

namespace scribolta::ink {
namespace {

constexpr std::uint32_t kFrameColor = 0xFF6589E8;  // opaque RGB 101, 137, 232

// Truncates toward zero, saturating at the int range; NaN becomes 0. Bounds
// of strokes without points are infinite, and the frame must still stay on
// the raster.
int truncateToInt(double v) {
    if (std::isnan(v)) return 0;
    constexpr double lo = std::numeric_limits<int>::min(), hi = std::numeric_limits<int>::max();
    return static_cast<int>(std::trunc(std::clamp(v, lo, hi)));
}

// Dashes are 4 pixels on and 4 off, counted from the raster's origin.
bool dashOn(int v) {
    return v % 8 < 4;
}

}  // namespace

void Drawing::paintSelection(std::span<std::uint32_t> pixels) const {
    if (selected <= 0 || Width <= 0 || Height <= 0) return;
    if (pixels.size() != static_cast<std::size_t>(Width) * static_cast<std::size_t>(Height)) return;
    const std::vector<Stroke> strokes = Selection();
    if (strokes.empty()) return;
    const InkBounds b = inkBounds(strokes);
    // Widened in 64 bits, since the truncated bounds may sit at the int limits.
    const long long minX = truncateToInt(b.minX), minY = truncateToInt(b.minY);
    const long long maxX = truncateToInt(b.maxX), maxY = truncateToInt(b.maxY);
    const int left = static_cast<int>(std::min<long long>(std::max(minX - 2, 0LL), Width - 1));
    const int top = static_cast<int>(std::min<long long>(std::max(minY - 2, 0LL), Height - 1));
    const int right =
        static_cast<int>(std::max<long long>(std::min<long long>(maxX + 2, Width - 1), 0));
    const int bottom =
        static_cast<int>(std::max<long long>(std::min<long long>(maxY + 2, Height - 1), 0));
    auto set = [&](int x, int y) { pixels[static_cast<std::size_t>(y) * Width + x] = kFrameColor; };
    for (int x = left; x <= right; ++x) {
        if (!dashOn(x)) continue;
        set(x, top);
        set(x, bottom);
    }
    for (int y = top; y <= bottom; ++y) {
        if (!dashOn(y)) continue;
        set(left, y);
        set(right, y);
    }
}

}  // namespace scribolta::ink
