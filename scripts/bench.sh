#!/usr/bin/env bash
# Builds the benchmarks (Release) and runs those whose figure names match
# REGEX (all when omitted), printing one line per figure:
#   figure <name> ratio <reference_time / our_time> ours <time> ref <time>
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh bench-packages.txt
regex=${1:-.}
cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DSCRIBOLTA_TESTS=OFF -DSCRIBOLTA_BENCH=ON >/dev/null
cmake --build build/bench >/dev/null
for exe in build/bench/bench/bench_*; do
  [ -x "$exe" ] || continue
  "$exe" --benchmark_filter="$regex" | grep '^figure ' || true
done
