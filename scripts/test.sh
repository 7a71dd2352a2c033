#!/usr/bin/env bash
# Builds and tests each build: Linux ones under one Xvfb, Windows under Wine on the same display.
# Usage: scripts/test.sh [linux] [linux-asan] [linux-tsan] [windows]   (default: all four)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
presets=("$@")
[ ${#presets[@]} -gt 0 ] || presets=(linux linux-asan linux-tsan windows)
jobs=$(( $(nproc) < 8 ? $(nproc) : 8 ))

bash scripts/bootstrap.sh
source scripts/display.sh
start_display
trap stop_display EXIT

failed=0
bash scripts/check-controller-script.sh || failed=1
for preset in "${presets[@]}"; do
  echo "=== $preset: configure and build"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  if [ "$preset" = windows ]; then
    bash scripts/check-windows-imports.sh build/windows || failed=1
    source scripts/wine.sh
    start_wine "$root/build/windows/wineprefix"
  fi
  echo "=== $preset: tests"
  if [ "$preset" = linux-asan ]; then
    # Mesa's driver leaks a few bytes per context from a module it has unloaded by exit, where
    # no suppression can name it: leak checking stays off there, memory and UB checks stay on.
    ASAN_OPTIONS=detect_leaks=0 ctest --preset "$preset" -j "$jobs" --timeout 300 || failed=1
  elif [ "$preset" = linux-tsan ]; then
    bash scripts/test-tsan.sh "$jobs" || failed=1
  else
    ctest --preset "$preset" -j "$jobs" --timeout 300 || failed=1
  fi
  if [ "$preset" = windows ]; then bash scripts/check-package.sh || failed=1; fi
  if [ "$preset" = windows ]; then stop_wine; fi
done
exit $failed
