// desktop.present_stroke: what showing one new piece of a stroke costs on a
// 3840 x 2160 overlay, against presenting the whole screen. Each iteration
// presents and lets Qt paint and flush the window, so the figure covers the
// copy into the window's image and the repaint. The pixels shown are checked
// against the ones given afterwards.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/qt/QtOverlay.h"
#include "platform/qt/WindowStack.h"

namespace {

using namespace scribolta::platform;

constexpr int W = 3840, H = 2160;

struct Fixture {
    Fixture() {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
        app = std::make_unique<QApplication>(argc, argv);
        overlay = std::make_unique<qt::QtOverlay>(hub, stack);
        overlay->setGeometry({0, 0, W, H});
        overlay->show();
        pixels.assign(static_cast<std::size_t>(W) * H, 0x01000000);
        overlay->present(pixels, W, H, {0, 0, W, H});
        QCoreApplication::processEvents();
    }

    // A stroke moving across the screen: a few pixels of ink appear in a
    // rectangle the size a mouse move of a thick stroke touches.
    Rect drawStep(int step) {
        int x = 100 + (step * 7) % (W - 300), y = 200 + (step * 3) % (H - 400);
        Rect r{x, y, x + 60, y + 40};
        for (int yy = r.top + 10; yy < r.bottom - 10; ++yy)
            for (int xx = r.left; xx < r.right; ++xx)
                pixels[static_cast<std::size_t>(yy) * W + xx] = 0xFFFF4155;
        return r;
    }

    bool shownExactly() {
        const QImage& image = overlay->widget().image();
        for (int y = 0; y < H; ++y)
            if (std::memcmp(image.constScanLine(y), pixels.data() + static_cast<std::size_t>(y) * W,
                            W * 4) != 0)
                return false;
        return true;
    }

    int argc = 1;
    char name[16] = "bench_desktop";
    char* argv[2] = {name, nullptr};
    std::unique_ptr<QApplication> app;
    EventHub hub;
    qt::WindowStack stack;
    std::unique_ptr<qt::QtOverlay> overlay;
    std::vector<std::uint32_t> pixels;
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

void run(benchmark::State& state, bool wholeScreen) {
    Fixture& f = fixture();
    int step = 0;
    for (auto _ : state) {
        Rect changed = f.drawStep(step++);
        if (wholeScreen) changed = {0, 0, W, H};
        f.overlay->present(f.pixels, W, H, changed);
        QCoreApplication::processEvents();
    }
    if (!f.shownExactly()) state.SkipWithError("the overlay does not show the pixels it was given");
}

void presentStroke(benchmark::State& state) {
    run(state, false);
}
void presentScreen(benchmark::State& state) {
    run(state, true);
}

}  // namespace

BENCHMARK(presentStroke)->Name("desktop.present_stroke/ours")->Unit(benchmark::kMicrosecond);
BENCHMARK(presentScreen)->Name("desktop.present_stroke/ref")->Unit(benchmark::kMicrosecond);
