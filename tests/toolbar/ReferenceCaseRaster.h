#pragma once
// The case art built literally, step by step as described, for comparison
// with the fast version in the tests and the benchmark.

#include "image/Image.h"
#include "toolbar/RasterArt.h"

namespace scribolta::toolbar::reference {

rasterArt buildCaseRaster(const image::Image& sheet, bool folded, int width, int height);

}  // namespace scribolta::toolbar::reference
