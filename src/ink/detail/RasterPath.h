#pragma once
// The instruction sets the stroke rasterizer can paint with. It takes the
// widest one the processor has; every path paints the same pixels. Tests
// force each path in turn, and the benchmarks name the one in use.

#include <span>

namespace scribolta::ink::detail {

enum class RasterPath {
    Plain,  // portable C++ only
    Sse2,   // 128-bit vectors
    Avx,    // row spans found two rows at a time in 256-bit vectors
};

// The paths this build can run on this processor, narrowest first.
std::span<const RasterPath> availableRasterPaths();

// The path strokes are painted with now.
RasterPath rasterPath();

// Paints with the given path from now on (it must be available), or with the
// processor's widest again after resetRasterPath. For tests and benchmarks:
// the choice is global.
void forceRasterPath(RasterPath path);
void resetRasterPath();

const char* rasterPathName(RasterPath path);

}  // namespace scribolta::ink::detail
