// Our JPEG encoder against a bare tjCompress2 of the same pixels with the
// same settings (quality 72, 4:2:0), as the shared view encodes its frames.
#include <benchmark/benchmark.h>
#include <turbojpeg.h>

#include "ScreenshotLike.h"
#include "Smoke.h"
#include "image/Jpeg.h"

namespace scribolta::image::bench {
namespace {

constexpr int kQuality = 72;

const Image& frame() {
    static const Image image = screenshotLike(1440, 900, 20240612);
    return image;
}

void ours(benchmark::State& state) {
    std::size_t bytes = 0;
    for (auto _ : state) {
        auto jpeg = encodeJpeg(frame(), kQuality);
        if (!jpeg) state.SkipWithError(jpeg.error().text().c_str());
        bytes = jpeg->size();
        benchmark::DoNotOptimize(jpeg);
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}

void ref(benchmark::State& state) {
    const Image& image = frame();
    tjhandle handle = tjInitCompress();
    unsigned long bytes = 0;
    for (auto _ : state) {
        unsigned char* jpeg = nullptr;
        if (tjCompress2(handle, image.rgba().data(), image.width(), 0, image.height(), TJPF_RGBA,
                        &jpeg, &bytes, TJSAMP_420, kQuality, 0) != 0)
            state.SkipWithError(tjGetErrorStr2(handle));
        benchmark::DoNotOptimize(jpeg);
        tjFree(jpeg);
    }
    tjDestroy(handle);
    state.counters["bytes"] = static_cast<double>(bytes);
}

// The two sides do nearly the same work, so the ratio sits near 1 and a
// slow spell of the machine on one side would decide it: five repetitions,
// taking turns, and the medians.
const auto* const registered = [] {
    benchmark::RegisterBenchmark("jpeg.encode/ours", ours)
        ->Unit(benchmark::kMillisecond)
        ->Apply(scribolta::bench::fiveRepetitionsOfASecond);
    return benchmark::RegisterBenchmark("jpeg.encode/ref", ref)
        ->Unit(benchmark::kMillisecond)
        ->Apply(scribolta::bench::fiveRepetitionsOfASecond);
}();

}  // namespace
}  // namespace scribolta::image::bench
