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

# The full path of a file given on the command line (exit 2 when there is none).
given_file() {
  if [ ! -f "$1" ]; then
    echo "demo: no such file: $1" >&2
    return 2
  fi
  realpath "$1"
}

# Installs what is missing, builds the given targets and starts the display.
prepare() {
  bash scripts/bootstrap.sh
  echo "=== build ($build)"
  cmake --preset linux -B "$build" >/dev/null
  local jobs=$(( $(nproc) < 8 ? $(nproc) : 8 ))
  cmake --build "$build" -j "$jobs" --target "$@"
  source scripts/display.sh
  start_display
  trap stop_display EXIT
  mkdir -p "$out"
}

if [ "${1:-}" = --slides ]; then
  deck=$build/fixtures/decks/slides.pptx
  if [ $# -ge 2 ]; then deck=$(given_file "$2") || exit 2; fi
  prepare slide_show_demo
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

pdf=$build/fixtures/demo.pdf
page=${2:-2}
if ! [[ $page =~ ^[1-9][0-9]*$ ]]; then
  echo "demo: the page must be a whole number of at least 1, not \"$page\"" >&2
  exit 2
fi
if [ $# -ge 1 ]; then pdf=$(given_file "$1") || exit 2; fi
prepare ffgl-host pdfpage_source pdf_engine pdf_fixture_files

host=$build/host/ffgl-host
plugin=$build/bin/pdfpage-source.so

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
  # The plug-in renders pages off the host's frame: frames for a few seconds give the page
  # time to arrive, as it does in a host that draws continuously.
  output=$(run_host render "$plugin" --size 1920x1080 --set "PDF File=$pdf" --set "Page=$page" \
             --set "Display Mode=$mode" --seconds 3 --out "$png" 2>&1) || failed=1
  echo "$output"
  # Each failure is one line: the library, the file or the page.
  if grep -qE "could not render|could not open|password-protected|no readable pages|could not be loaded|lacks the entry point" <<<"$output"; then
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
