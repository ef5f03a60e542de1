// tracking.follow and tracking.wrong: a scripted session of 100 scrolls on
// the fake desktop over a page of text, a spreadsheet, a photo and a page of
// identical lines; after each scroll the loop ticks as it would after
// navigation, and every tick the ink is visible on counts as right (within
// one pixel of where its content went) or wrong. tracking.follow is the
// share of right ones, tracking.wrong the count of wrong ones.
//
// tracking.tick: the CPU time of one tick with 16 views bound on the window
// in front, search and results included, as the ratio of the 75 ms tick
// period to it.
#include <benchmark/benchmark.h>
#include <time.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>

#include "Smoke.h"
#include "tracking/TrackedDesktop.h"

namespace {

using namespace scribolta;
using screenanchor::synthetic::Content;

struct Tally {
    int right = 0, wrong = 0, hidden = 0;
};

// One page: bind a stroke in its middle, then scroll it about.
void session(tracking::TrackedDesktop& d, Content content, std::uint32_t seed, int scrolls,
             Tally& t) {
    constexpr platform::Rect frame{100, 100, 804, 544};  // frame pixels are screen pixels
    const auto page = d.openPage(content, frame, "Pagina", seed);
    if (content == Content::Text && seed % 2 == 1) {
        // Identical lines at a fixed pitch: content that matches itself.
        const auto lines = screenanchor::synthetic::repeatingLines(2600, 2600, 18);
        d.desktop.window(page).content = tracking::colourOf(lines);
    }
    d.pen();
    const auto pose = d.draw({450, 320}).anchor;
    d.mouse();
    d.tick();
    if (!pose) std::abort();
    auto& w = d.desktop.window(page);
    const std::int64_t x0 = w.scrollX, y0 = w.scrollY;
    std::mt19937 rng(seed);
    constexpr std::int64_t steps[] = {40, 80, 13, 120, 7};
    for (int i = 0; i < scrolls; ++i) {
        const std::int64_t step = steps[rng() % 5];
        // Mostly down and up, sometimes sideways or both, back towards the
        // start when far from it.
        const int kind = static_cast<int>(rng() % 10);
        std::int64_t dx = 0, dy = 0;
        (kind < 6 ? dy : kind < 8 ? dx : (dx = step / 2, dy)) = step;
        if (rng() % 2) dx = -dx, dy = -dy;
        if (std::abs(w.scrollY + dy - y0) > 150) dy = -dy;
        if (std::abs(w.scrollX + dx - x0) > 150) dx = -dx;
        w.scrollX += dx;
        w.scrollY += dy;
        d.tracking->screenNavigation();
        for (int k = 0; k < 4; ++k) {
            d.tick(80);
            if (!pose->visible) {
                ++t.hidden;
                continue;
            }
            const double ex = double(x0 - w.scrollX), ey = double(y0 - w.scrollY);
            const bool right =
                std::abs(pose->offset.X - ex) <= 1 && std::abs(pose->offset.Y - ey) <= 1;
            (right ? t.right : t.wrong) += 1;
            if (!right && std::getenv("TRACKING_BENCH_DETAIL"))
                std::fprintf(
                    stderr, "  wrong: moved %lld,%lld tick %d expected %.0f,%.0f shown %.1f,%.1f\n",
                    (long long)dx, (long long)dy, k, ex, ey, pose->offset.X, pose->offset.Y);
        }
    }
    d.desktop.close(page);
    std::fprintf(stderr, "tracking session %s seed %u: right %d wrong %d hidden %d\n",
                 std::string(screenanchor::synthetic::nameOf(content)).c_str(), seed, t.right,
                 t.wrong, t.hidden);
}

Tally followSession() {
    tracking::TrackedDesktop d;
    d.startApp();
    d.fake.toolbar.move({1700, 1000});
    Tally t;
    const int scrolls = bench::smokeRun() ? 2 : 25;
    session(d, Content::Text, 2, scrolls, t);
    session(d, Content::Spreadsheet, 4, scrolls, t);
    session(d, Content::Photo, 6, scrolls, t);
    session(d, Content::Text, 9, scrolls, t);  // identical lines
    return t;
}

const Tally& followTally() {
    static const Tally t = followSession();
    return t;
}

void follow(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(followTally());
    const Tally& t = followTally();
    state.counters["value"] = t.right + t.wrong > 0 ? double(t.right) / (t.right + t.wrong) : 0;
    state.counters["hidden"] = t.hidden;
    std::fprintf(stderr, "tracking.follow: ink visible at %d of %d ticks, hidden at %d\n",
                 t.right + t.wrong, t.right + t.wrong + t.hidden, t.hidden);
}
BENCHMARK(follow)->Name("tracking.follow/value")->Iterations(1);

void wrong(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(followTally());
    state.counters["value"] = followTally().wrong;
}
BENCHMARK(wrong)->Name("tracking.wrong/value")->Iterations(1);

double threadSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

void tick(benchmark::State& state) {
    tracking::TrackedDesktop d;
    d.startApp();
    d.fake.toolbar.move({1700, 1000});
    const auto page = d.openPage(Content::Photo, {50, 40, 1850, 1040}, "Foto", 11);
    d.pen();
    for (int i = 0; i < 16; ++i) d.draw({200 + (i % 4) * 400, 150 + (i / 4) * 220});
    d.mouse();
    d.tick();
    if (d.tracking->tracking.views.size() != 16) state.SkipWithError("not 16 views");
    auto& w = d.desktop.window(page);
    double cpu = 0;
    std::int64_t ticks = 0, turn = 0;
    for (auto _ : state) {
        w.scrollY += (turn++ % 8 < 4) ? 12 : -12;
        const double start = threadSeconds();
        d.tick(int(tracking::kFastTickMs));
        cpu += threadSeconds() - start;
        ++ticks;
    }
    state.counters["value"] = cpu > 0 ? 0.075 / (cpu / double(ticks)) : 0;
}
BENCHMARK(tick)->Name("tracking.tick/value")->Iterations(40)->Apply(bench::fiveRepetitions);

}  // namespace
