// The pencil-case art, built on every layout change: ours against the
// literal algorithm, open case at scales 1 and 1.5.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

#include "ReferenceCaseRaster.h"
#include "Smoke.h"
#include "toolbar/CaseArt.h"
#include "toolbar/CaseLayout.h"
#include "toolbar/CaseSheet.h"

namespace scribolta::toolbar {
namespace {

// Decoded on the first call and returned unchanged afterwards. A decoding error prints and aborts.
const image::Image& sheet() {
    static const image::Image decoded = [] {
        auto r = decodeCaseSheet();
        if (!r) {
            std::fprintf(stderr, "case sheet: %s\n", r.error().text().c_str());
            std::abort();
        }
        return std::move(*r);
    }();
    return decoded;
}

// Build is a compile-time function pointer, so both implementations run through the identical loop
// at the same size. DoNotOptimize on the pixel data keeps the built art from being discarded.
template <rasterArt (*Build)(const image::Image&, bool, int, int)>
void build(benchmark::State& state, double scale) {
    auto size = caseWindowSize(scale, false);
    for (auto _ : state) {
        auto art = Build(sheet(), false, size.x, size.y);
        benchmark::DoNotOptimize(art.Pixels.data());
    }
}

// These four wrappers pair each implementation with scales 1 and 1.5, so each benchmark below
// registers a plain function.
void OursAt1(benchmark::State& s) {
    build<buildCaseRaster>(s, 1);
}
void RefAt1(benchmark::State& s) {
    build<reference::buildCaseRaster>(s, 1);
}
void OursAt15(benchmark::State& s) {
    build<buildCaseRaster>(s, 1.5);
}
void RefAt15(benchmark::State& s) {
    build<reference::buildCaseRaster>(s, 1.5);
}

BENCHMARK(OursAt1)
    ->Name("toolbar.case_raster.s1/ours")
    ->Unit(benchmark::kMillisecond)
    ->Apply(scribolta::bench::fiveRepetitions);
BENCHMARK(RefAt1)
    ->Name("toolbar.case_raster.s1/ref")
    ->Unit(benchmark::kMillisecond)
    ->Apply(scribolta::bench::fiveRepetitions);
BENCHMARK(OursAt15)
    ->Name("toolbar.case_raster.s1_5/ours")
    ->Unit(benchmark::kMillisecond)
    ->Apply(scribolta::bench::fiveRepetitions);
BENCHMARK(RefAt15)
    ->Name("toolbar.case_raster.s1_5/ref")
    ->Unit(benchmark::kMillisecond)
    ->Apply(scribolta::bench::fiveRepetitions);

}  // namespace
}  // namespace scribolta::toolbar
