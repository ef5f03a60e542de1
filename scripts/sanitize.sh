#!/usr/bin/env bash
# Builds and runs the tests under ASan+UBSan, or under ThreadSanitizer with
# --tsan. Further arguments go to ctest (for example: -L collab).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
san=address,undefined; dir=build/asan
if [ "${1:-}" = "--tsan" ]; then san=thread; dir=build/tsan; shift; fi
# Unoptimised and instrumented code draws other warnings than CI's build;
# they must not stop a sanitizer run.
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DSCRIBOLTA_SANITIZE=$san -DSCRIBOLTA_WERROR=OFF >/dev/null
cmake --build "$dir"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 TSAN_OPTIONS=halt_on_error=1
cd "$dir"
ctest --output-on-failure -j "$(nproc)" "$@"
