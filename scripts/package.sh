#!/usr/bin/env bash
# Makes the Windows release archive that an operator installs: the plug-in folder's files,
# the operator's guide, our licence and the notices of everything linked into the binaries,
# as <output>/<name>-<version>-windows-x64.zip (default output folder: dist/). Builds the
# windows preset first when it is not up to date. The same commit gives the same bytes: fixed
# time stamps (the commit's, or SOURCE_DATE_EPOCH), modes and file order, no extra fields.
# Usage: scripts/package.sh [output-folder]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
output=$(mkdir -p "${1:-dist}" && cd "${1:-dist}" && pwd)
build=$root/build/windows
jobs=$(( $(nproc) < 8 ? $(nproc) : 8 ))

# What goes into the host's plug-in folder, then the three texts; the archive keeps this order.
plugin_files=(pdfpage-source.dll slideshow-source.dll Start-ShowController.ps1 SlideRelay.exe
          PagoraRender.exe SpoutLibrary.dll Spout.dll SpoutDX.dll)
texts=(INSTALL.txt LICENSE.txt THIRD-PARTY-NOTICES.txt)

fail() { echo "package: $*" >&2; exit 1; }

bash scripts/bootstrap.sh
echo "=== build (windows)"
cmake --preset windows >/dev/null
cmake --build --preset windows -j "$jobs"

cache_value() { sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt"; }
version=$(cache_value CMAKE_PROJECT_VERSION)
name=$(cache_value CMAKE_PROJECT_NAME | tr '_' '-')
compiler=$(sed -n 's/^set(CMAKE_CXX_COMPILER "\(.*\)")$/\1/p' "$build"/CMakeFiles/*/CMakeCXXCompiler.cmake | head -n 1)
[ -n "$version" ] && [ -n "$name" ] && [ -n "$compiler" ] || fail "no project version or compiler in $build"

if [ -n "${SOURCE_DATE_EPOCH:-}" ]; then
  stamp=$SOURCE_DATE_EPOCH
else
  stamp=$(git log -1 --format=%ct 2>/dev/null) ||
    fail "not a git checkout: set SOURCE_DATE_EPOCH to the time stamp the files should carry"
  [ -z "$(git status --porcelain --untracked-files=no)" ] ||
    echo "package: warning: uncommitted changes; the archive is not the last commit's" >&2
fi

# --- Third-party notices -----------------------------------------------------------------
# The Debian package that installed a file of the tool chain, and that package's copyright.
owner_of() { dpkg -S "$(readlink -f "$1")" | head -n 1 | cut -d: -f1; }

# A section's head: a rule, its lines, a rule.
banner() {
  local rule
  rule=$(printf '=%.0s' {1..78})
  printf '\n\n%s\n' "$rule"
  printf '%s\n' "$@"
  printf '%s\n\n' "$rule"
}
package_version() { echo "$1 $(dpkg-query -W -f='${Version}' "$1")"; }

write_notices() {
  sed "s/@VERSION@/$version/g" packaging/THIRD-PARTY-NOTICES.txt

  local glew_license=third_party/glew/LICENSE.txt glew_version
  [ -f "$glew_license" ] || fail "no $glew_license (scripts/bootstrap.sh fetches it)"
  glew_version=$(grep -m 1 -o '"[0-9]\+\.[0-9]\+\.[0-9]\+"' third_party/glew/src/glew.c | tr -d '"' || true)
  banner "GLEW ${glew_version}" "Text: LICENSE.txt of Debian's glew source package, whose" \
    "src/glew.c is compiled in"
  cat "$glew_license"

  # Each runtime library by the file the compiler links; libraries whose packages carry the
  # same copyright text share one section.
  local -a labels=("mingw-w64 runtime" "winpthreads" "libstdc++" "libgcc")
  local -a files=("$("$compiler" -print-file-name=libmingwex.a)"
                  "$("$compiler" -print-file-name=libwinpthread.a)"
                  "$("$compiler" -print-file-name=libstdc++.a)"
                  "$("$compiler" -print-libgcc-file-name)")
  local -a order=()
  local -A section_labels=() section_packages=() section_file=()
  local i package copyright key
  for i in "${!labels[@]}"; do
    package=$(owner_of "${files[$i]}") || fail "no Debian package owns ${files[$i]}"
    copyright=/usr/share/doc/$package/copyright
    [ -f "$copyright" ] || fail "no $copyright"
    key=$(sha256sum <"$copyright" | cut -d' ' -f1)
    if [ -z "${section_file[$key]:-}" ]; then
      order+=("$key")
      section_file[$key]=$copyright
      section_labels[$key]=${labels[$i]}
      section_packages[$key]=$(package_version "$package")
    else
      section_labels[$key]+=" and ${labels[$i]}"
      case ", ${section_packages[$key]}," in
        *", $package "*) ;;
        *) section_packages[$key]+=", $(package_version "$package")" ;;
      esac
    fi
  done
  for key in "${order[@]}"; do
    banner "${section_labels[$key]}" "Text: ${section_file[$key]}" \
      "From Debian: ${section_packages[$key]}"
    cat "${section_file[$key]}"
  done

  local gpl3=/usr/share/common-licenses/GPL-3
  [ -f "$gpl3" ] || fail "no $gpl3"
  banner "GNU General Public License, version 3" \
    "The licence of libstdc++ and libgcc, with the GCC Runtime Library Exception above" \
    "Text: $gpl3" "From Debian: $(package_version base-files)"
  cat "$gpl3"
}

# --- Staging and the archive -------------------------------------------------------------
stage=$build/package
rm -rf "$stage"
mkdir -p "$stage"
for file in "${plugin_files[@]}"; do
  [ -f "$build/bin/$file" ] || fail "the build made no $file"
  cp "$build/bin/$file" "$stage/"
done
# Plain text for Windows: CR LF line ends.
crlf() { sed 's/\r$//; s/$/\r/'; }
sed "s/@VERSION@/$version/g" packaging/INSTALL.txt | crlf >"$stage/INSTALL.txt"
crlf <LICENSE.txt >"$stage/LICENSE.txt"
write_notices | crlf >"$stage/THIRD-PARTY-NOTICES.txt"

chmod 0644 "$stage"/*
touch -d "@$stamp" "$stage"/*
archive=$output/$name-$version-windows-x64.zip
rm -f "$archive"
# -X: no extra fields (owners, exact times); zip stores local time, so the zone is fixed.
(cd "$stage" && TZ=UTC zip -X -D -q -9 "$archive" "${plugin_files[@]}" "${texts[@]}")

echo "=== $archive"
echo "size: $(stat -c %s "$archive") bytes"
echo "sha256: $(sha256sum "$archive" | cut -d' ' -f1)"
