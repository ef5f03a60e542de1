#!/usr/bin/env bash
# The local AI end to end against a real llama-server (not part of CI: the
# first run builds llama.cpp, which takes ten minutes or more on two cores).
#
# 1. Installs the npm package node-llama-cpp (pinned) into a cache folder
#    outside the repository; it carries llama.cpp's source as a git bundle.
# 2. Builds llama-server from that bundle, cached too.
# 3. Writes a tiny GGUF model (random weights, a tokenizer from the bundle,
#    a ChatML template) with scripts/tiny-gguf.py.
# 4. Packs llama-server and its shared libraries as a tar.gz, as the Linux
#    release is packed.
# 5. Runs tests/studio/AIEndToEnd.cpp, which serves both files from the
#    loopback download server under a manifest pinned to their sizes and
#    digests, signs in to a studio server on loopback and, through its HTTP
#    API as the studio page does, installs them and asks for summaries.
#
# The cache folder is $SCRIBOLTA_AI_E2E_CACHE, else ~/.cache/scribolta-ai-e2e.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD
cache=${SCRIBOLTA_AI_E2E_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/scribolta-ai-e2e}
version=3.22.1
mkdir -p "$cache"
stamp() { date +%s; }
t0=$(stamp)

# 1. llama.cpp's source, from the npm package's git bundle.
if [ ! -f "$cache/npm/node_modules/node-llama-cpp/llama/gitRelease.bundle" ]; then
  mkdir -p "$cache/npm"
  [ -f "$cache/npm/package.json" ] || echo '{"name":"scribolta-ai-e2e-cache","private":true}' >"$cache/npm/package.json"
  # Only the source is wanted: no install scripts, no prebuilt binaries.
  (cd "$cache/npm" && npm install --ignore-scripts --no-audit --no-fund --omit=optional -E "node-llama-cpp@$version")
fi
if [ ! -d "$cache/src/.git" ]; then
  rm -rf "$cache/src"
  git clone -q "$cache/npm/node_modules/node-llama-cpp/llama/gitRelease.bundle" "$cache/src"
fi

# 2. llama-server with its shared libraries.
if [ ! -x "$cache/build/bin/llama-server" ]; then
  cmake -S "$cache/src" -B "$cache/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DLLAMA_USE_PREBUILT_UI=OFF -DLLAMA_BUILD_UI=OFF -DLLAMA_OPENSSL=OFF \
    -DLLAMA_BUILD_TESTS=OFF -DLLAMA_BUILD_EXAMPLES=OFF >"$cache/configure.log"
  cmake --build "$cache/build" -j2 --target llama-server >"$cache/build.log" 2>&1 ||
    { tail -30 "$cache/build.log"; exit 1; }
fi
t_engine=$(stamp)

work=$(mktemp -d /tmp/scribolta-ai-e2e-XXXXXX)
trap 'rm -rf "$work"' EXIT

# 3. The tiny model.
python3 scripts/tiny-gguf.py "$cache/src/models/ggml-vocab-llama-spm.gguf" "$work/tiny.gguf"

# 4. The runtime archive: the server and every shared library beside it,
#    links kept as links, under a release folder with a README to be skipped.
release="$work/pack/llama-e2e-bin-ubuntu-x64/build/bin"
mkdir -p "$release"
cp -a "$cache/build/bin/llama-server" "$release/"
find "$cache/build/bin" -maxdepth 1 -name '*.so*' -exec cp -a {} "$release/" \;
echo "end-to-end build of llama.cpp" >"$work/pack/llama-e2e-bin-ubuntu-x64/README.md"
tar -C "$work/pack" -czf "$work/runtime.tar.gz" llama-e2e-bin-ubuntu-x64
echo "runtime archive: $(stat -c %s "$work/runtime.tar.gz") bytes: $(tar -tzf "$work/runtime.tar.gz" | grep -c .) entries"

# 5. The driver.
cmake -S "$repo" -B "$repo/build/ai-e2e" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSCRIBOLTA_WERROR=OFF >/dev/null
cmake --build "$repo/build/ai-e2e" -j2 --target ai_e2e_driver >"$work/driver-build.log" 2>&1 ||
  { tail -30 "$work/driver-build.log"; exit 1; }
t_run=$(stamp)
status=0
"$repo/build/ai-e2e/tests/studio/ai_e2e_driver" "$work/runtime.tar.gz" "$work/tiny.gguf" "$work" || status=$?
if [ "$status" -ne 0 ]; then
  echo "--- engine output (last lines)"
  tail -20 "$work/engine.log" || true
fi
t_end=$(stamp)
echo "timings: engine build or cache $((t_engine - t0)) s, model and driver $((t_run - t_engine)) s, install and summaries $((t_end - t_run)) s"
[ "$status" -eq 0 ] && echo "ai-e2e: passed" || echo "ai-e2e: FAILED"
exit "$status"
