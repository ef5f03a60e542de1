#pragma once
// The pencil-case art: the state of the case cut out of the case sheet at
// the toolbar's size, with the light paper around the case and the shadow
// under it turned into the key colour, so that the window takes the case's
// shape.

#include "image/Image.h"
#include "toolbar/RasterArt.h"

namespace scribolta::toolbar {

// The sheet's region of the open case, or of the closed one when folded,
// sampled at width x height, with everything but the case keyed out.
rasterArt buildCaseRaster(const image::Image& sheet, bool folded, int width, int height);

// The w x h piece of the raster at (x, y); the key colour where it reaches
// past the raster.
rasterArt cropCaseRaster(const rasterArt& art, int x, int y, int w, int h);

// The sheet's background test: light, nearly neutral or warm paper.
constexpr bool backgroundLike(int r, int g, int b) {
    return r > 195 && g > 188 && b > 170 && r - b < 55 && (r - g < 25 && g - r < 25);
}

}  // namespace scribolta::toolbar
