// desktop.render_stroke: the render step of one frame while a brush stroke
// is drawn on a 3840 x 2160 overlay, at its 2,000th point: the shell as it
// is (only the coverage that new points add is composited) against painting
// the whole stroke again over its bounding box for every frame. Both run on
// the in-memory platform, so the figure is the shell's own work.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>

#include "ink/StrokeRasterizer.h"
#include "platform/fake/FakePlatform.h"
#include "shell/Application.h"

namespace {

using namespace scribolta;

constexpr int W = 3840, H = 2160;
constexpr int kPointsBefore = 2000;

// A wandering path over most of the screen, a few pixels per mouse move.
platform::Point pathPoint(int i) {
    double t = i * 0.004;
    return {static_cast<int>(1900 + 1500 * std::sin(3 * t)),
            static_cast<int>(1080 + 800 * std::sin(4 * t + 1))};
}

struct Fixture {
    Fixture() {
        char folder[] = "/tmp/scribolta-bench-XXXXXX";
        if (::mkdtemp(folder)) ::setenv("XDG_DATA_HOME", folder, 1);
        fake.screens.list = {{{0, 0, W, H}, {0, 0, W, H - 40}, 96}};
        app = std::make_unique<shell::application>(fake.ports(), features.features());
        fake.hub_.attach(app.get());
        if (!app->start()) std::abort();
        app->command(toolbar::idOf(toolbar::CommandId::Brush));
        app->overlayMouseDown(pathPoint(0));
        for (next = 1; next < kPointsBefore; ++next) {
            app->overlayMouseMove(pathPoint(next), true);
            if (next % 8 == 0) app->render();  // a frame every few moves, as the timer does
        }
        app->render();
        atStart = *app->current;
    }

    platform::fake::FakeInstanceHub hub;
    platform::fake::FakePlatform fake{hub};
    shell::DefaultFeatures features;
    std::unique_ptr<shell::application> app;
    ink::Stroke atStart;  // the stroke at its 2,000th point
    int next = 0;
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

void renderGrowing(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        f.app->overlayMouseMove(pathPoint(f.next++), true);
        f.app->render();
    }
}

// What each frame cost before: the stroke's box copied from the drawing,
// the whole stroke painted over it, the fill of drawing mode, one present.
void renderWhole(benchmark::State& state) {
    Fixture& f = fixture();
    auto& app = *f.app;
    const ink::Stroke& stroke = f.atStart;
    auto b = ink::inkBounds(std::span<const ink::Stroke>(&stroke, 1));
    platform::Rect box = platform::Rect{static_cast<int>(b.minX) - 3, static_cast<int>(b.minY) - 3,
                                        static_cast<int>(b.maxX) + 4, static_cast<int>(b.maxY) + 4}
                             .intersected({0, 0, W, H});
    for (auto _ : state) {
        for (int y = box.top; y < box.bottom; ++y) {
            auto row = static_cast<std::size_t>(y) * W;
            std::copy(app.drawing.Pixels.begin() + row + box.left,
                      app.drawing.Pixels.begin() + row + box.right,
                      app.bits.begin() + row + box.left);
        }
        ink::paintStroke(app.bits, W, H, stroke);
        for (int y = box.top; y < box.bottom; ++y) {
            auto* row = app.bits.data() + static_cast<std::size_t>(y) * W;
            for (int x = box.left; x < box.right; ++x)
                if (row[x] == 0) row[x] = 0x01000000;
        }
        f.fake.overlay.present(app.bits, W, H, box);
        benchmark::DoNotOptimize(app.bits.data());
    }
}

}  // namespace

BENCHMARK(renderGrowing)->Name("desktop.render_stroke/ours")->Unit(benchmark::kMicrosecond);
BENCHMARK(renderWhole)->Name("desktop.render_stroke/ref")->Unit(benchmark::kMicrosecond);
