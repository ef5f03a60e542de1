#!/usr/bin/env bash
# Builds the Debian package of the program from the executable of a build
# (build/test unless another build folder is given): no second build of the
# program. Prints the path of the package, scribolta_<version>_<arch>.deb.
#   scripts/package.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build/test}")
cmake --build "$build" --target scribolta >/dev/null
out="$build/package"
cmake -S packaging -B "$out" -G Ninja -DSCRIBOLTA_EXECUTABLE="$build/app/scribolta" >/dev/null
rm -f "$out"/scribolta_*.deb
(cd "$out" && cpack -G DEB >/dev/null)
ls "$out"/scribolta_*.deb
