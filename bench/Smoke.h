#pragma once
// What a smoke run (the main's --smoke, each binary's CTest case) changes:
// every benchmark runs one iteration and no figure is printed. Settings
// that steady a figure (repetitions, a longer minimum time) are taken
// through these functions, so that a smoke run can drop them; a benchmark
// may also cut what it measures short when smokeRun() is true.
#include <benchmark/benchmark.h>

namespace scribolta::bench {

// Five repetitions, the median reported.
void fiveRepetitions(benchmark::internal::Benchmark* b);
// The same, each repetition running for at least a second.
void fiveRepetitionsOfASecond(benchmark::internal::Benchmark* b);

bool smokeRun();

}  // namespace scribolta::bench
