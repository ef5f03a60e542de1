#!/usr/bin/env bash
# Builds the benchmarks (Release) and runs those whose figure names match
# REGEX (all when omitted), printing one line per figure:
#   figure <name> ratio <reference_time / our_time> ours <time> ref <time>
# after one line naming the processor and the vector paths in use.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh bench-packages.txt
regex=${1:-.}
# Warnings are CI's to refuse (./test.sh); a measurement goes on despite them.
cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DSCRIBOLTA_TESTS=OFF -DSCRIBOLTA_BENCH=ON \
  -DSCRIBOLTA_WERROR=OFF >/dev/null
if ! cmake --build build/bench >build/bench/build.log 2>&1; then
  cat build/bench/build.log; exit 1
fi
# One line naming the machine, so that figures from different machines can
# be told apart:
#   machine processor "<model>" brand "<cpuid brand>" vector <extensions> ink-path <plain|sse2|avx>
build/bench/bench/machine_info
for exe in $(find build/bench/bench -type f -name 'bench_*' -perm -u+x | sort); do
  # Repeated benchmarks take turns with the others, so that a slow spell of
  # the machine falls on both sides of a ratio.
  "$exe" --benchmark_filter="$regex" --benchmark_enable_random_interleaving=true | grep '^figure ' || true
done
# Whole-program figures that need a display of their own.
if echo "desktop.idle_cpu" | grep -Eq -- "$regex"; then
  cmake --build build/bench --target scribolta >/dev/null
  python3 bench/desktop/idle_cpu.py --program build/bench/app/scribolta || true
fi
# The studio page's figures, in Chromium against a real studio server.
if echo "studio.page_open studio.export_pdf" | grep -Eq -- "$regex"; then
  cmake --build build/bench --target studio_page_bench_server >/dev/null
  node bench/studio/page.bench.mjs build/bench/bench/studio_page_bench_server "$regex" || true
fi
