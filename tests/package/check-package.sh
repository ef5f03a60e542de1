#!/usr/bin/env bash
# Builds the package from the build's program and checks it: the control
# data, lintian without errors, and, where we may install packages (root,
# as in CI), apt install, the packaged program started under Xvfb, and the
# package removed again.
#   check-package.sh BUILD_DIR CLICK_RECORDER SCREENSHOT_TOOL
set -euo pipefail
build=$1 recorder=$2 screenshot=$3
root=$(cd "$(dirname "$0")/../.." && pwd)

deb=$("$root/scripts/package.sh" "$build")
info=$(dpkg-deb --info "$deb")
for field in "Package: scribolta" "Depends: .*libqt6widgets6" "Section: graphics"; do
  grep -q "$field" <<<"$info" || { echo "dpkg-deb --info lacks $field"; echo "$info"; exit 1; }
done
contents=$(dpkg-deb --contents "$deb")
for file in ./usr/bin/scribolta ./usr/share/icons/hicolor/256x256/apps/scribolta.png; do
  grep -q " $file\$" <<<"$contents" || { echo "the package lacks $file"; exit 1; }
done
entry=$(dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/share/applications/scribolta.desktop)
grep -qx 'MimeType=x-scheme-handler/scribolta;' <<<"$entry"
grep -qx 'Exec=scribolta %u' <<<"$entry"

# Lintian runs as root only with this flag; errors fail, warnings are shown.
lint=$(lintian --allow-root --tag-display-limit 0 "$deb" || true)
echo "$lint"
if grep -q '^E:' <<<"$lint"; then echo "lintian reports errors"; exit 1; fi

if [ "$(id -u)" -ne 0 ]; then
  echo "not root: the package is not installed here"
  exit 77
fi
if dpkg-query -W -f='${Status}' scribolta 2>/dev/null | grep -q "ok installed"; then
  echo "a scribolta package is installed already; not replacing it"
  exit 77
fi
trap 'apt-get remove -y -qq scribolta >/dev/null 2>&1 || true' EXIT
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "$deb" >/dev/null
python3 "$root/tests/e2e/e2e.py" --program /usr/bin/scribolta --recorder "$recorder" \
  --screenshot "$screenshot" --case packaged_program
