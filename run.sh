#!/usr/bin/env bash
# Sets up what is missing, builds the program (Release) and starts it on the
# user's display. Without a display ($DISPLAY unset) it starts a virtual one
# (Xvfb with the openbox window manager and the xcompmgr compositor), runs
# the program there and stops the virtual display when the program ends.
set -euo pipefail
cd "$(dirname "$0")"
scripts/setup.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DSCRIBOLTA_TESTS=OFF >/dev/null
cmake --build build/release --target scribolta
program=build/release/app/scribolta

if [ -n "${DISPLAY:-}" ]; then
  exec "$program" "$@"
fi

pids=()
cleanup() {
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[$i]}" 2>/dev/null || true; done
}
trap cleanup EXIT

# Xvfb picks a free display number and writes it to the descriptor given.
displayfile=$(mktemp)
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$displayfile" >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 1 100); do
  [ -s "$displayfile" ] && break
  sleep 0.1
done
number=$(head -n1 "$displayfile")
rm -f "$displayfile"
if [ -z "$number" ]; then
  echo "The virtual display did not start." >&2
  exit 1
fi
export DISPLAY=":$number"
openbox --sm-disable >/dev/null 2>&1 &
pids+=($!)
xcompmgr >/dev/null 2>&1 &
pids+=($!)
sleep 1
echo "No display was set: Scribolta runs on the virtual display $DISPLAY (Xvfb with openbox and xcompmgr)."
echo "Look at it with, for example: DISPLAY=$DISPLAY xwd -root | convert xwd:- screen.png"
"$program" "$@"
