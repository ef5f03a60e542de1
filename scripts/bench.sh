#!/usr/bin/env bash
# Builds the benchmarks (Release) and runs those whose figure names match
# REGEX (all when omitted), printing one line per figure:
#   figure <name> ratio <reference_time / our_time> ours <time> ref <time>
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh bench-packages.txt
regex=${1:-.}
cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DSCRIBOLTA_TESTS=OFF -DSCRIBOLTA_BENCH=ON >/dev/null
if ! cmake --build build/bench >build/bench/build.log 2>&1; then
  cat build/bench/build.log; exit 1
fi
for exe in $(find build/bench/bench -type f -name 'bench_*' -perm -u+x | sort); do
  "$exe" --benchmark_filter="$regex" | grep '^figure ' || true
done
