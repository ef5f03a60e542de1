/*
 * Holds one process-wide choice of rasteriser path among those this build and processor support.
 * The default is the last one found.
 */
#include "ink/detail/RasterPath.h"

#include <algorithm>
#include <atomic>
#include <vector>

#include "ink/detail/RasterSimd.h"

namespace scribolta::ink::detail {
namespace {

// Listed in order: Plain always, then Sse2 when compiled with SSE2, then Avx when the build
// enables it and the processor reports AVX.
std::vector<RasterPath> pathsOfThisProcessor() {
    std::vector<RasterPath> paths{RasterPath::Plain};
#if defined(__SSE2__)
    paths.push_back(RasterPath::Sse2);
#endif
#if defined(SCRIBOLTA_INK_WIDE)
    if (__builtin_cpu_supports("avx")) paths.push_back(RasterPath::Avx);
#endif
    return paths;
}

const std::vector<RasterPath>& paths() {
    // Built once, on first use.
    static const std::vector<RasterPath> all = pathsOfThisProcessor();
    return all;
}

std::atomic<RasterPath>& chosenPath() {
    static std::atomic<RasterPath> path{paths().back()};
    return path;
}

}  // namespace

std::span<const RasterPath> availableRasterPaths() {
    return paths();
}

RasterPath rasterPath() {
    // Relaxed ordering: only the value itself matters, and no other memory depends on it.
    return chosenPath().load(std::memory_order_relaxed);
}

void forceRasterPath(RasterPath path) {
    // A path missing from the list is ignored, and the current choice stays.
    if (std::find(paths().begin(), paths().end(), path) != paths().end())
        chosenPath().store(path, std::memory_order_relaxed);
}

void resetRasterPath() {
    chosenPath().store(paths().back(), std::memory_order_relaxed);
}

const char* rasterPathName(RasterPath path) {
    switch (path) {
        case RasterPath::Plain:
            return "plain";
        case RasterPath::Sse2:
            return "sse2";
        case RasterPath::Avx:
            return "avx";
    }
    // Reached only for values outside the enum.
    return "?";
}

}  // namespace scribolta::ink::detail
