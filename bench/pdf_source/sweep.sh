#!/usr/bin/env bash
# Runs the delivered PDF plug-in in the headless host over many real PDFs, one host process
# each: open the document, page 1, then page 2, then page 14 (the last page of a shorter one)
# and tear down at once while that page renders. Each file gives one line:
#   exit   the host's exit status (0, or "died N" / "hang"): any other end is a failure,
#          a death at exit as much as one while drawing
#   shown  "drawn" (a page reached the output), "clean failure" (the plug-in said why in one
#          line) or "not shown" (neither within the run)
#   said   the host's last own message, if any (for example the signal of a crash)
# Engines: "pdfium" (the build's plug-in folder, real PDFium when the build has it) and
# "stand-in" (a copy of the plug-in beside the poppler stand-in).
# Usage: bench/pdf_source/sweep.sh [--engine pdfium|stand-in] [--jobs N] [--runs N]
#                                  [file.pdf|folder]...
#        (default: both engines, 4 jobs, each file once, third_party/pdf-corpus from
#        fetch-corpus.sh)
# Results: out/sweep/<engine>.tsv and a summary on standard output. DEMO_BUILD_DIR chooses
# another build folder (default build/linux).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root"

build=${DEMO_BUILD_DIR:-$root/build/linux}
out=$root/out/sweep
engines=()
jobs=4
runs=1
inputs=()
while [ $# -gt 0 ]; do
  case $1 in
    --engine) engines+=("$2"); shift 2 ;;
    --jobs) jobs=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    *) inputs+=("$1"); shift ;;
  esac
done
[ ${#engines[@]} -gt 0 ] || engines=(pdfium stand-in)
[ ${#inputs[@]} -gt 0 ] || inputs=("$root/third_party/pdf-corpus")
for engine in "${engines[@]}"; do
  case $engine in pdfium | stand-in) ;; *) echo "sweep: no engine \"$engine\"" >&2; exit 2 ;; esac
done

# Every PDF once, by content: the corpora share files.
mapfile -t pdfs < <(find "${inputs[@]}" -type f -iname '*.pdf' -print0 | xargs -0 -r sha256sum |
                    sort -k1,1 -u | cut -d' ' -f3- | sort)
[ ${#pdfs[@]} -gt 0 ] || { echo "sweep: no PDFs (bench/pdf_source/fetch-corpus.sh fetches some)" >&2; exit 2; }

cmake --preset linux -B "$build" >/dev/null
cmake --build "$build" -j 8 --target ffgl-host pdfpage_source pdf_engine pdfium_stand_in >/dev/null
source scripts/display.sh
start_display
trap stop_display EXIT
mkdir -p "$out"

# The plug-in folder of an engine.
plugin_folder() {
  if [ "$1" = pdfium ]; then
    echo "$build/bin"
    return
  fi
  local folder=$out/stand-in-plugin
  mkdir -p "$folder"
  cp "$build/bin/pdfpage-source.so" "$build/bin/PagoraRender.exe" "$folder/"
  cp "$build/stand-ins/poppler/pdfium.dll" "$folder/"
  echo "$folder"
}

# One run of a file: the exit status and what was shown, tab-separated after the file's name.
sweep_one() {
  local run=$1 pdf=$2 plugin=$3 scratch=$4
  local name png log status=0
  name=$(echo "$pdf" | sha256sum | cut -c1-16)-$run
  png=$scratch/$name.png
  log=$scratch/$name.log
  # No file dialog program on the search path: the picker of the new instance ends at once.
  timeout -k 5 120 env PATH=/nonexistent "$HOST" render "$plugin" --size 1920x1080 \
    --set "PDF File=$pdf" --at-frame 60 --set "Page=2" --at-frame 120 --set "Page=14" \
    --frames 121 --out "$png" >"$log" 2>&1 || status=$?
  local exit_text=0
  if [ $status = 124 ] || [ $status = 137 ]; then
    exit_text=hang
  elif [ $status != 0 ]; then
    exit_text="died $status"
  fi
  local shown="not shown"
  if [ -f "$png" ] && python3 "$ROOT/bench/pdf_source/png-opaque.py" "$png"; then
    shown=drawn
  elif grep -qE "could not render|could not open|password-protected|no readable pages" "$log"; then
    shown="clean failure"
  fi
  rm -f "$png"
  # The host's own word on an end that was not clean (a crash, a failed call).
  local said
  said=$(grep '^ffgl-host: ' "$log" | tail -n 1 || true)
  printf '%s\t%s\t%s\t%s\n' "$pdf" "$exit_text" "$shown" "$said"
}
export -f sweep_one

# "value: count" for each value of a results column.
tally() { cut -f"$1" "$2" | sort | uniq -c | awk '{n = $1; $1 = ""; printf "%s%s: %d", sep, substr($0, 2), n; sep = ", "}'; }
export HOST=$build/host/ffgl-host ROOT=$root

for engine in "${engines[@]}"; do
  plugin=$(plugin_folder "$engine")/pdfpage-source.so
  scratch=$out/$engine-scratch
  rm -rf "$scratch"
  mkdir -p "$scratch"
  results=$out/$engine.tsv
  echo "=== $engine: ${#pdfs[@]} PDFs, $runs run(s) each, $jobs at a time ($plugin)"
  start=$(date +%s)
  for run in $(seq 1 "$runs"); do
    for pdf in "${pdfs[@]}"; do printf '%s\0%s\0' "$run" "$pdf"; done
  done | xargs -0 -n 2 -P "$jobs" bash -c 'sweep_one "$3" "$4" "$1" "$2"' _ "$plugin" "$scratch" |
    sort >"$results"
  echo "time: $(( $(date +%s) - start )) s; results: $results"
  echo "exit:  $(tally 2 "$results")"
  echo "shown: $(tally 3 "$results")"
  awk -F'\t' '$2 != "0" { print "  " $2 ": " $1 " " $4 }' "$results"
done
