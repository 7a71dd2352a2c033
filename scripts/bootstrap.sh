#!/usr/bin/env bash
# Installs every Debian package both builds and all tests need, and fetches GLEW's
# source for the Windows build. Safe to run again: it skips what is already there.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
apt_get() { apt-get -o DPkg::Lock::Timeout=300 "$@"; }
sudo_if() { if [ "$(id -u)" = 0 ]; then "$@"; else sudo "$@"; fi; }

packages=(
  cmake ninja-build g++ pkg-config dpkg-dev
  libgl1-mesa-dev libglew-dev libgtest-dev googletest libbenchmark-dev
  libpng-dev libpoppler-private-dev libcairo2-dev poppler-utils
  libx11-dev libxext-dev libxcomposite-dev libxdamage-dev libxtst-dev libxres-dev
  xvfb xauth x11-utils
  libreoffice-impress libreoffice-dev
  mingw-w64 g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix
  wine wine64
  zip unzip
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo_if env DEBIAN_FRONTEND=noninteractive bash -c "$(declare -f apt_get); apt_get update -q && apt_get install -y -q --no-install-recommends ${missing[*]}"
fi

# GLEW's source for mingw: Debian's glew source package, through a temporary deb-src entry.
glew_dir="$root/third_party/glew"
if [ ! -f "$glew_dir/src/glew.c" ]; then
  src_list=/etc/apt/sources.list.d/glew-deb-src.sources
  base=$(ls /etc/apt/sources.list.d/debian.sources 2>/dev/null || true)
  [ -n "$base" ] || { echo "bootstrap: no /etc/apt/sources.list.d/debian.sources to derive deb-src from" >&2; exit 1; }
  sed 's/^Types:.*/Types: deb-src/' "$base" | sudo_if tee "$src_list" >/dev/null
  sudo_if bash -c "$(declare -f apt_get); apt_get update -q"
  tmp=$(mktemp -d)
  (cd "$tmp" && apt-get source --download-only -q glew)
  sudo_if rm -f "$src_list"
  sudo_if bash -c "$(declare -f apt_get); apt_get update -q"
  mkdir -p "$glew_dir"
  tar -xf "$tmp"/glew_*.orig.tar.* -C "$tmp"
  src=$(find "$tmp" -maxdepth 1 -type d -name 'glew-*' | head -n 1)
  cp -r "$src/src" "$src/include" "$src/LICENSE.txt" "$glew_dir/"
  rm -rf "$tmp"
fi
# The PowerShell parser of the controller script's syntax check (scripts/check-controller-script.sh):
# pinned npm packages, only the wasm grammar is used, so no install script runs.
node_tools="$root/third_party/node-tools"
node_packages=(web-tree-sitter@0.26.3 tree-sitter-powershell@0.26.4)
if ! command -v npm >/dev/null; then
  sudo_if env DEBIAN_FRONTEND=noninteractive bash -c "$(declare -f apt_get); apt_get update -q && apt_get install -y -q --no-install-recommends nodejs npm"
fi
installed_version() { node -p "require('$node_tools/node_modules/$1/package.json').version" 2>/dev/null || true; }
for package in "${node_packages[@]}"; do
  if [ "$(installed_version "${package%@*}")" != "${package##*@}" ]; then
    mkdir -p "$node_tools"
    npm install --prefix "$node_tools" --ignore-scripts --no-audit --no-fund --save-exact \
      "${node_packages[@]}"
    break
  fi
done

# Real PDFium for the Linux build (development, tests and benchmarks; never shipped): the
# library of PDFium's C API inside a pinned npm package (cmake/PdfiumPackage.txt), kept only
# when its SHA-256 is the pinned one, since the package is not PDFium's own release. Without
# it the Linux build falls back to the poppler stand-in.
source "$root/cmake/PdfiumPackage.txt"
pdfium_dir="$root/third_party/pdfium"
pdfium_library="$pdfium_dir/libpdfium.so"
if ! echo "$PDFIUM_SHA256  $pdfium_library" | sha256sum --check --status 2>/dev/null; then
  rm -rf "$pdfium_dir"
  tmp=$(mktemp -d)
  if (cd "$tmp" && npm pack --silent "$PDFIUM_PACKAGE" >/dev/null &&
      tar -xzf ./*.tgz package/libpdfium.so); then
    actual=$(sha256sum "$tmp/package/libpdfium.so" | cut -d' ' -f1)
    if [ "$actual" = "$PDFIUM_SHA256" ]; then
      mkdir -p "$pdfium_dir"
      mv "$tmp/package/libpdfium.so" "$pdfium_library"
    else
      echo "bootstrap: libpdfium.so of $PDFIUM_PACKAGE has SHA-256 $actual, not $PDFIUM_SHA256:" \
           "not used; the Linux build uses the poppler stand-in" >&2
    fi
  else
    echo "bootstrap: $PDFIUM_PACKAGE could not be fetched; the Linux build uses the poppler" \
         "stand-in" >&2
  fi
  rm -rf "$tmp"
fi
echo "bootstrap: ready"
