#!/usr/bin/env bash
# Sets up what is missing, builds the program (Release) and starts it.
set -euo pipefail
cd "$(dirname "$0")"
scripts/setup.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DSCRIBOLTA_TESTS=OFF >/dev/null
cmake --build build/release --target scribolta
exec build/release/app/scribolta "$@"
