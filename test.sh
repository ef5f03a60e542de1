#!/usr/bin/env bash
# Sets up what is missing, builds everything and runs every test with CTest.
# Extra arguments go to ctest (for example: ./test.sh -L ink).
set -euo pipefail
cd "$(dirname "$0")"
scripts/setup.sh
werror=OFF
[ "${CI:-}" = "true" ] && werror=ON
cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSCRIBOLTA_WERROR=$werror >/dev/null
cmake --build build/test
cd build/test
ctest --output-on-failure -j "$(nproc)" "$@"
