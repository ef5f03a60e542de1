// Any bytes as an ink clipboard block: an error or strokes within every
// limit, never a crash; accepted strokes encode, paste back unchanged and
// paint without touching memory outside a small raster.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "ink/InkClipboard.h"
#include "ink/StrokeRasterizer.h"

using namespace scribolta::ink;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto strokes = decodeInkClipboard(std::span(data, size));
    if (!strokes) return 0;
    if (strokes->empty() || strokes->size() > kInkClipboardMaxStrokes) std::abort();
    std::size_t points = 0;
    for (const Stroke& s : *strokes) {
        if (s.Points.empty() || !s.CollabID.empty()) std::abort();
        points += s.Points.size();
        for (const Point& p : s.Points)
            if (!(std::abs(p.X) <= kInkClipboardMaxCoordinate) ||
                !(std::abs(p.Y) <= kInkClipboardMaxCoordinate))
                std::abort();
    }
    if (points > kInkClipboardMaxPoints) std::abort();

    const auto again = encodeInkClipboard(*strokes);
    if (!again) std::abort();
    const auto back = decodeInkClipboard(*again);
    if (!back || *back != *strokes) std::abort();

    std::vector<std::uint32_t> pixels(33 * 17, 0);
    for (const Stroke& s : *strokes) paintStroke(pixels, 33, 17, s);
    return 0;
}
