#!/usr/bin/env bash
# The PDF page source end to end: builds the Linux build, shows what the plug-in declares,
# then renders one page of a PDF through the real plug-in in the headless host at
# 1920 x 1080 in each display mode (FIT, FULL, STRETCH), printing the plug-in's log.
# Usage: scripts/demo.sh [file.pdf [page]]   (default: the sample PDF, page 2)
# PNGs go to out/demo/. DEMO_BUILD_DIR chooses another build folder (default build/linux).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

build=${DEMO_BUILD_DIR:-$root/build/linux}
out=$root/out/demo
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
  # The plug-in renders pages off the host's frame: frames for a few seconds give the page
  # time to arrive, as it does in a host that draws continuously.
  output=$(run_host render "$plugin" --size 1920x1080 --set "PDF File=$pdf" --set "Page=$page" \
             --set "Display Mode=$mode" --seconds 3 --out "$png" 2>&1) || failed=1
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
