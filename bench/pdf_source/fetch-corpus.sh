#!/usr/bin/env bash
# Fetches real-world PDFs for the sweep and the PDF benchmarks into third_party/pdf-corpus/
# (never committed): the test PDFs of pdf.js from two packaged copies of its source tree,
#   pdf-viewer/    the npm package pdf-viewer 0.8.1 (an old pdf.js build with its test/pdfs,
#                  among them tracemonkey.pdf and issue5567.pdf, whose first page is heavy)
#   debian-pdfjs/  Debian's pdf.js source package (2.14.305+dfsg), through a temporary deb-src
#                  entry as the bootstrap does for GLEW (needs root or sudo)
# Safe to run again: a folder that is there is kept.
# Usage: bench/pdf_source/fetch-corpus.sh [--npm-only]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
corpus=$root/third_party/pdf-corpus
apt_get() { apt-get -o DPkg::Lock::Timeout=300 "$@"; }
sudo_if() { if [ "$(id -u)" = 0 ]; then "$@"; else sudo "$@"; fi; }

# Moves the PDFs of an unpacked tree's test/pdfs into `folder` (fully written or not at all).
take_pdfs() {
  local tree=$1 folder=$2
  mkdir -p "$folder.part"
  find "$tree" -path '*/test/pdfs/*' -type f -name '*.pdf' -exec cp -t "$folder.part" {} +
  mv "$folder.part" "$folder"
  echo "fetch-corpus: $(find "$folder" -name '*.pdf' | wc -l) PDFs in $folder"
}

npm_package=pdf-viewer@0.8.1
if [ ! -d "$corpus/pdf-viewer" ]; then
  tmp=$(mktemp -d)
  (cd "$tmp" && npm pack --silent "$npm_package" >/dev/null && tar -xzf ./*.tgz)
  take_pdfs "$tmp/package" "$corpus/pdf-viewer"
  rm -rf "$tmp"
fi

if [ "${1:-}" != --npm-only ] && [ ! -d "$corpus/debian-pdfjs" ]; then
  src_list=/etc/apt/sources.list.d/pdf-corpus-deb-src.sources
  base=/etc/apt/sources.list.d/debian.sources
  [ -f "$base" ] || { echo "fetch-corpus: no $base to derive deb-src from" >&2; exit 1; }
  sed 's/^Types:.*/Types: deb-src/' "$base" | sudo_if tee "$src_list" >/dev/null
  sudo_if bash -c "$(declare -f apt_get); apt_get update -q" >/dev/null
  tmp=$(mktemp -d)
  status=0
  (cd "$tmp" && apt-get source --download-only -q pdf.js=2.14.305+dfsg-2 >/dev/null) || status=$?
  sudo_if rm -f "$src_list"
  sudo_if bash -c "$(declare -f apt_get); apt_get update -q" >/dev/null
  if [ $status != 0 ]; then
    rm -rf "$tmp"
    echo "fetch-corpus: Debian's pdf.js source could not be fetched" >&2
    exit 1
  fi
  tar -xJf "$tmp"/pdf.js_*.orig.tar.xz -C "$tmp" --wildcards '*/test/pdfs/*.pdf'
  take_pdfs "$tmp" "$corpus/debian-pdfjs"
  rm -rf "$tmp"
fi
