#!/usr/bin/env bash
# Builds the libFuzzer targets with clang-19 under ASan+UBSan and runs one:
#   scripts/fuzz.sh fuzz_<name> [seconds]     (scripts/fuzz.sh --list)
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh fuzz-packages.txt
dir=build/fuzz
# clang warns about other things than the GCC build that CI checks: a
# warning must not stop a fuzzing run.
CC=clang-19 CXX=clang++-19 cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DSCRIBOLTA_TESTS=OFF -DSCRIBOLTA_FUZZ=ON -DSCRIBOLTA_SANITIZE=address,undefined \
  -DSCRIBOLTA_WERROR=OFF >/dev/null
if [ "${1:-}" = "--list" ] || [ -z "${1:-}" ]; then
  cmake --build "$dir" --target help | sed -n 's/^\(fuzz_[a-z0-9_]*\): .*/\1/p'; exit 0
fi
target=$1; seconds=${2:-600}
# Only the target asked for: the whole tree under sanitizers takes long.
cmake --build "$dir" --target "$target"
corpus=fuzz-corpus/$target; mkdir -p "$corpus"
seeds=fuzz/seeds/$target
args=("$corpus"); [ -d "$seeds" ] && args+=("$seeds")
"$dir/fuzz/$target" -max_total_time="$seconds" -print_final_stats=1 "${args[@]}"
