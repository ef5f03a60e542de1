// Our matcher against the plain reference on the same frames: building an
// anchor, a narrow search after a vertical scroll and a wide search after a
// diagonal move. Each iteration takes the next of the three scenes.
#include <benchmark/benchmark.h>

#include <chrono>

#include "BenchScenes.h"

namespace scribolta::screenanchor::bench {
namespace {

const Scene& sceneOf(std::size_t iteration) {
    return scenes()[iteration % scenes().size()];
}

void newOurs(benchmark::State& state) {
    std::size_t i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(New(sceneOf(i++).reference, pointOfInterest));
}

void newRef(benchmark::State& state) {
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(reference::referenceNew(sceneOf(i++).reference, pointOfInterest));
    }
}

void narrowOurs(benchmark::State& state) {
    std::size_t i = 0;
    for (auto _ : state) {
        const Scene& s = sceneOf(i++);
        benchmark::DoNotOptimize(s.anchor.Locate(s.scrolled, {0, 0}, Search::Narrow));
    }
}

void narrowRef(benchmark::State& state) {
    std::size_t i = 0;
    for (auto _ : state) {
        const Scene& s = sceneOf(i++);
        benchmark::DoNotOptimize(
            reference::referenceLocate(s.plainAnchor, s.scrolled, {0, 0}, false));
    }
}

void wideOurs(benchmark::State& state) {
    std::size_t i = 0;
    for (auto _ : state) {
        const Scene& s = sceneOf(i++);
        benchmark::DoNotOptimize(s.anchor.Locate(s.shifted, {0, 0}, Search::Wide));
    }
}

void wideRef(benchmark::State& state) {
    std::size_t i = 0;
    for (auto _ : state) {
        const Scene& s = sceneOf(i++);
        benchmark::DoNotOptimize(
            reference::referenceLocate(s.plainAnchor, s.shifted, {0, 0}, true));
    }
}

// How many wide searches fit in the tracking loop's budget of 100 ms on one
// core, from the mean time of one search.
void widePer100ms(benchmark::State& state) {
    std::size_t i = 0;
    double seconds = 0;
    for (auto _ : state) {
        const Scene& s = sceneOf(i++);
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(s.anchor.Locate(s.shifted, {0, 0}, Search::Wide));
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    state.counters["value"] = 0.1 / (seconds / static_cast<double>(i));
}

BENCHMARK(newOurs)->Name("anchor.new/ours");
BENCHMARK(newRef)->Name("anchor.new/ref");
BENCHMARK(narrowOurs)->Name("anchor.locate.narrow/ours");
BENCHMARK(narrowRef)->Name("anchor.locate.narrow/ref");
BENCHMARK(wideOurs)->Name("anchor.locate.wide/ours");
BENCHMARK(wideRef)->Name("anchor.locate.wide/ref");
BENCHMARK(widePer100ms)->Name("anchor.wide_per_100ms/value");

}  // namespace
}  // namespace scribolta::screenanchor::bench
