// sharedview.frame: one shared frame of a 1920 x 1080 monitor (the screen
// copy, the scaling to 1440 x 810 and the JPEG of quality 72) against the
// 180 ms frame period; sharedview.frame_ui: the part the UI thread runs (the
// copy and the scaling) against one 33 ms timer tick. The screen copy is
// the copy of a screenshot-like picture in memory, which is what a grab
// hands over; the frame is checked to decode at its size.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>

#include "ScreenshotLike.h"
#include "Smoke.h"
#include "image/Jpeg.h"
#include "sharedview/BetaImage.h"

namespace {

using namespace scribolta;

constexpr int W = 1920, H = 1080;
constexpr double framePeriod = 0.180, timerTick = 0.033;

// A screen whose grab copies the pixels of the area, as the X server's
// image reply is copied out.
class MemoryScreen final : public platform::ScreenGrabber {
  public:
    MemoryScreen() {
        const auto picture = image::bench::screenshotLike(W, H, 19);
        pixels_.resize(static_cast<std::size_t>(W) * H);
        const auto rgba = picture.rgba();
        for (std::size_t i = 0; i < pixels_.size(); ++i)
            pixels_[i] = 0xFF000000u | std::uint32_t{rgba[4 * i]} << 16 |
                         std::uint32_t{rgba[4 * i + 1]} << 8 | rgba[4 * i + 2];
    }
    void settle() override {}
    Result<platform::ScreenPixels> grab(const platform::Rect& area) override {
        platform::ScreenPixels out;
        out.width = area.width();
        out.height = area.height();
        out.pixels.resize(pixels_.size());
        std::memcpy(out.pixels.data(), pixels_.data(), pixels_.size() * 4);
        return out;
    }

  private:
    std::vector<std::uint32_t> pixels_;
};

MemoryScreen& screen() {
    static MemoryScreen s;
    return s;
}

template <class Work>
void timed(benchmark::State& state, Work work) {
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (!work()) return state.SkipWithError("the frame was not made");
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
}

bool uiPart() {
    auto shot = sharedview::captureBetaImage(screen(), {0, 0, W, H});
    benchmark::DoNotOptimize(shot);
    return shot && shot->width() == 1440 && shot->height() == 810;
}

bool wholeFrame() {
    auto shot = sharedview::captureBetaImage(screen(), {0, 0, W, H});
    if (!shot) return false;
    auto jpeg = image::encodeJpeg(*shot, 72);
    if (!jpeg) return false;
    static bool checked = false;
    if (!checked) {
        auto back = image::decodeJpeg(*jpeg);
        if (!back || back->width() != 1440 || back->height() != 810) return false;
        checked = true;
    }
    return true;
}

// The budgets, as iterations that take exactly their time.
void period(benchmark::State& state, double seconds) {
    for (auto _ : state) state.SetIterationTime(seconds);
}

void frameOurs(benchmark::State& state) {
    timed(state, wholeFrame);
}
void frameRef(benchmark::State& state) {
    period(state, framePeriod);
}
void uiOurs(benchmark::State& state) {
    timed(state, uiPart);
}
void uiRef(benchmark::State& state) {
    period(state, timerTick);
}

BENCHMARK(frameOurs)
    ->Name("sharedview.frame/ours")
    ->UseManualTime()
    ->Apply(scribolta::bench::fiveRepetitions);
BENCHMARK(frameRef)->Name("sharedview.frame/ref")->UseManualTime()->Iterations(1);
BENCHMARK(uiOurs)
    ->Name("sharedview.frame_ui/ours")
    ->UseManualTime()
    ->Apply(scribolta::bench::fiveRepetitions);
BENCHMARK(uiRef)->Name("sharedview.frame_ui/ref")->UseManualTime()->Iterations(1);

}  // namespace
