#!/usr/bin/env bash
# The PDF page source end to end: builds the Linux build, shows what the plug-in declares,
# then renders one page of a PDF through the real plug-in in the headless host at
# 1920 x 1080 in each display mode (FIT, FULL, STRETCH), printing the plug-in's log.
# Usage: scripts/demo.sh [file.pdf [page]]   (default: the sample PDF, page 2)
#        scripts/demo.sh --slides [deck.pptx|deck.odp]   (default: the sample deck)
# The slide show demo runs the deck in LibreOffice Impress through the real plug-in, the
# Linux controller and the relay, and writes what the host shows (slides-*.png).
# PNGs go to out/demo/. DEMO_BUILD_DIR chooses another build folder (default build/linux).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

build=${DEMO_BUILD_DIR:-$root/build/linux}
out=$root/out/demo

if [ "${1:-}" = --slides ]; then
  deck=${2:-$build/fixtures/decks/slides.pptx}
  if [ $# -ge 2 ]; then
    if [ ! -f "$deck" ]; then
      echo "demo: no such file: $deck" >&2
      exit 2
    fi
    deck=$(realpath "$deck")
  fi
  bash scripts/bootstrap.sh
  echo "=== build ($build)"
  cmake --preset linux -B "$build" >/dev/null
  jobs=$(( $(nproc) < 8 ? $(nproc) : 8 ))
  cmake --build "$build" -j "$jobs" --target slide_show_demo
  source scripts/display.sh
  start_display
  trap stop_display EXIT
  mkdir -p "$out"
  bin=$build/bin
  logs=(Start-ShowController.log SlideRelay.log Slidra-Receiver.log)
  declare -A before
  for log in "${logs[@]}"; do before[$log]=$(stat -c %s "$bin/$log" 2>/dev/null || echo 0); done
  echo "=== the deck $deck in the host at 1440x1080 (4:3, so that the display modes differ)"
  failed=0
  "$build/tests/slide-show-demo/arena.exe" "$bin/slideshow-source.so" "$deck" "$out" 1440x1080 ||
    failed=1
  for log in "${logs[@]}"; do
    echo "=== $log"
    tail -c +"$(( ${before[$log]} + 1 ))" "$bin/$log" 2>/dev/null || true
  done
  if [ $failed != 0 ]; then
    echo "demo: the slide show did not run through (see the logs above)" >&2
    exit 1
  fi
  echo "=== written: $out"
  ls -1 "$out"/slides-*.png
  exit 0
fi
sample=$build/fixtures/demo.pdf
pdf=${1:-$sample}
page=${2:-2}

if ! [[ $page =~ ^[1-9][0-9]*$ ]]; then
  echo "demo: the page must be a whole number of at least 1, not \"$page\"" >&2
  exit 2
fi
if [ $# -ge 1 ]; then
  if [ ! -f "$pdf" ]; then
    echo "demo: no such file: $pdf" >&2
    exit 2
  fi
  pdf=$(realpath "$pdf")
fi

bash scripts/bootstrap.sh
echo "=== build ($build)"
cmake --preset linux -B "$build" >/dev/null
jobs=$(( $(nproc) < 8 ? $(nproc) : 8 ))
cmake --build "$build" -j "$jobs" --target ffgl-host pdfpage_source pdfium_stand_in pdf_fixture_files

source scripts/display.sh
start_display
trap stop_display EXIT

host=$build/host/ffgl-host
plugin=$build/bin/pdfpage-source.so
mkdir -p "$out"

# The host runs without a file dialog program on its search path: the picker that each new
# instance starts then ends at once instead of waiting on the invisible display.
run_host() { env PATH=/nonexistent "$host" "$@"; }

echo "=== the plug-in ($plugin)"
run_host info "$plugin" --thumbnail "$out/thumbnail.png"

name=$(basename "$pdf" .pdf | tr -c 'A-Za-z0-9._\n-' '_')
failed=0
for mode in FIT FULL STRETCH; do
  png=$out/$name-page-$page-$(echo "$mode" | tr 'A-Z' 'a-z').png
  echo "=== page $page of $pdf in $mode"
  output=$(run_host render "$plugin" --size 1920x1080 --set "PDF File=$pdf" --set "Page=$page" \
             --set "Display Mode=$mode" --frames 2 --out "$png" 2>&1) || failed=1
  echo "$output"
  if grep -q "could not render" <<<"$output"; then
    failed=1
    rm -f "$png"
  fi
done

if [ $failed != 0 ]; then
  echo "demo: the page could not be rendered (see the plug-in's log above; is there a page $page?)" >&2
  exit 1
fi
echo "=== written: $out"
ls -1 "$out"
