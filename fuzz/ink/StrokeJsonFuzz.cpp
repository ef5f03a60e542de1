// Any bytes as the JSON form of a stroke (as notebook pages store it): an
// error or a stroke, never a crash. A stroke read back from its own JSON is
// the same stroke, and painting whatever was read (NaN-free but otherwise
// unchecked: huge widths and coordinates, masks of any size) stays within
// the raster.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "ink/Drawing.h"
#include "ink/Stroke.h"
#include "ink/StrokeRasterizer.h"

using namespace scribolta::ink;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto stroke = decodeStroke(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!stroke) return 0;
    const auto json = encodeStroke(*stroke);
    if (!json) std::abort();  // JSON numbers are always finite
    const auto back = decodeStroke(*json);
    if (!back || *back != *stroke) std::abort();

    std::vector<std::uint32_t> pixels(29 * 13, 0);
    paintStroke(pixels, 29, 13, *stroke);
    paintTextMaskClipped(pixels, 29, 13, -5, -5, 40, 40, *stroke);
    (void)inkBounds(std::span(&*stroke, 1));

    // Through a drawing as well, with its selection frame.
    Drawing drawing;
    drawing.Resize(29, 13);
    drawing.Add(*stroke);
    drawing.SelectAll();
    drawing.paintSelection(pixels);
    drawing.Undo();
    return 0;
}
