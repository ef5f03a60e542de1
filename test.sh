#!/usr/bin/env bash
# Sets up what is missing, builds everything (the program, its tests, the
# benchmarks and the fuzz targets) and runs every test with CTest: the
# tests, one untimed iteration of each benchmark (label bench), the seeds of
# each fuzz target (label fuzz) and the format of the changed lines (label
# format). Warnings are errors, as in CI.
# Extra arguments go to ctest (for example: ./test.sh -L ink).
set -euo pipefail
cd "$(dirname "$0")"
scripts/setup.sh bench-packages.txt
cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSCRIBOLTA_WERROR=ON \
  -DSCRIBOLTA_BENCH=ON >/dev/null
cmake --build build/test
cd build/test
ctest --output-on-failure -j "$(nproc)" "$@"
