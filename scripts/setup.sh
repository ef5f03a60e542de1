#!/usr/bin/env bash
# Installs what the build and the tests need and is missing: Debian packages
# (as root directly, else through sudo) and the pinned npm packages.
# Fast when everything is already there.
set -euo pipefail
cd "$(dirname "$0")/.."

wanted=()
while read -r pkg; do
  pkg=${pkg%%#*}; pkg=${pkg//[[:space:]]/}
  [ -n "$pkg" ] && wanted+=("$pkg")
done < scripts/debian-packages.txt
for extra in "$@"; do
  while read -r pkg; do
    pkg=${pkg%%#*}; pkg=${pkg//[[:space:]]/}
    [ -n "$pkg" ] && wanted+=("$pkg")
  done < "scripts/$extra"
done

missing=()
# The machine may carry its own Node.js with npm; Debian's npm only when none is there.
command -v npm >/dev/null 2>&1 || wanted+=(npm)
for pkg in "${wanted[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null || true)
  [ "$status" = "install ok installed" ] || missing+=("$pkg")
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

if [ -f package.json ]; then
  if [ ! -d node_modules ] || [ package-lock.json -nt node_modules/.package-lock.json ]; then
    npm ci --no-audit --no-fund --loglevel=error
  fi
fi
