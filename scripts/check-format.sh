#!/usr/bin/env bash
# Checks that the lines a change touches follow .clang-format: the C++ lines
# changed since the merge base with main (since the last commit on main
# itself, or where there is no main), committed or not. Lines the change
# does not touch are left as they are. Exits 77 (skipped) outside a git
# checkout.
set -euo pipefail
cd "$(dirname "$0")/.."
if ! git rev-parse --verify -q HEAD >/dev/null 2>&1; then
  echo "not a git checkout: nothing to compare"
  exit 77
fi
head=$(git rev-parse HEAD)
base=""
for main in main origin/main; do
  if git rev-parse --verify -q "$main" >/dev/null; then
    base=$(git merge-base HEAD "$main")
    break
  fi
done
if [ -z "$base" ] || [ "$base" = "$head" ]; then
  if ! base=$(git rev-parse --verify -q HEAD~1); then
    echo "the first commit: nothing to compare"
    exit 0
  fi
fi
# git clang-format exits 0 whether or not it finds something to change:
# what it prints tells.
out=$(git clang-format --diff --extensions h,hpp,c,cc,cpp "$base" 2>&1)
if ! grep -q '^diff --git' <<<"$out"; then
  echo "$out"
  echo "changed lines since ${base:0:12} follow .clang-format"
  exit 0
fi
echo "$out"
echo "Lines changed since ${base:0:12} do not follow .clang-format; to fix them: git clang-format $base"
exit 1
