#!/usr/bin/env bash
# How exactly a page lands on the output: the delivered plug-in shows a page in FIT at
# 1920 x 1080 and 3840 x 2160 in the headless host, and compare-render.py holds the picture
# against the engine's own render at the size drawn (mad 0 and sharpness 1: the engine's pixels).
# Usage: bench/pdf_source/placement.sh [file.pdf [page]]
#        (default: tracemonkey.pdf page 1 from bench/pdf_source/fetch-corpus.sh)
# DEMO_BUILD_DIR chooses another build folder (default build/linux).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root"

build=${DEMO_BUILD_DIR:-$root/build/linux}
pdf=$(realpath "${1:-$root/third_party/pdf-corpus/pdf-viewer/tracemonkey.pdf}")
page=${2:-1}
out=$root/out/placement

cmake --preset linux -B "$build" >/dev/null
cmake --build "$build" -j 8 --target ffgl-host pdfpage_source pdf_engine >/dev/null
source scripts/display.sh
start_display
trap stop_display EXIT
mkdir -p "$out"

for size in 1920x1080 3840x2160; do
  png=$out/page-$page-$size.png
  env PATH=/nonexistent "$build/host/ffgl-host" render "$build/bin/pdfpage-source.so" \
    --size "$size" --set "PDF File=$pdf" --set "Page=$page" --set "Display Mode=FIT" \
    --seconds 3 --out "$png" >/dev/null
  python3 bench/pdf_source/compare-render.py "$build/bin/pdfium.dll" "$png" "$pdf" "$page"
done
