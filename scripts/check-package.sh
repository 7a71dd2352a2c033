#!/usr/bin/env bash
# Checks the release archive as an operator gets it. scripts/package.sh makes it from the
# windows build; unpacked into an empty folder it must hold exactly the plug-in folder's files
# and the three texts, its binaries must import only system DLLs and carry the version
# resource of the project's version, and from there, under Wine,
# both plug-ins must load in the headless host, the relay must end with code 2 and its message
# without arguments and print the version for --version. A second packaging run, with the
# shipped binaries linked anew and another time zone and umask, must give the same bytes.
# Usage: scripts/check-package.sh   (inside scripts/wine.sh's prefix, or it starts its own)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
build=$root/build/windows
work=$build/package-check
expected=(pdfpage-source.dll slideshow-source.dll Start-ShowController.ps1 SlideRelay.exe
          PagoraRender.exe SpoutLibrary.dll Spout.dll SpoutDX.dll INSTALL.txt LICENSE.txt
          THIRD-PARTY-NOTICES.txt)

if [ -z "${WINEPREFIX:-}" ]; then
  source scripts/display.sh
  source scripts/wine.sh
  start_display
  start_wine "$build/wineprefix"
  trap 'stop_wine; stop_display' EXIT
fi
wine_run() { "$root/cmake/wine-run.sh" "$@" </dev/null 2>&1 | tr -d '\r'; }

status=0
pass() { echo "check-package: ok: $1"; }
fault() { echo "check-package: FAILED: $1" >&2; status=1; }

rm -rf "$work"
mkdir -p "$work"
bash scripts/package.sh "$work/first"
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:[A-Z]*=//p' "$build/CMakeCache.txt")
name=$(sed -n 's/^CMAKE_PROJECT_NAME:[A-Z]*=//p' "$build/CMakeCache.txt" | tr '_' '-')
archive_name=$name-$version-windows-x64.zip
archive=$work/first/$archive_name
if [ ! -f "$archive" ]; then
  fault "no $archive_name; the package run wrote: $(ls "$work/first")"
  exit 1
fi

# --- The archive and its texts -----------------------------------------------------------
if [ "$(unzip -Z1 "$archive")" = "$(printf '%s\n' "${expected[@]}")" ]; then
  pass "the archive holds exactly the ${#expected[@]} files, in order"
else
  fault "the archive holds: $(unzip -Z1 "$archive" | tr '\n' ' ')"
fi

folder=$work/unpacked/bin
mkdir -p "$folder"
unzip -q "$archive" -d "$folder"
if [ "$(cd "$folder" && find . -mindepth 1 | sed 's|^\./||' | sort)" = \
     "$(printf '%s\n' "${expected[@]}" | sort)" ]; then
  pass "unpacked into an empty folder: those files and nothing else"
else
  fault "the unpacked folder holds: $(ls -A "$folder" | tr '\n' ' ')"
fi

for text in INSTALL.txt LICENSE.txt; do
  if LC_ALL=C grep -q -v $'\r$' "$folder/$text" || LC_ALL=C grep -q $'[^\t\r -~]' "$folder/$text"; then
    fault "$text is not plain ASCII text with CR LF line ends"
  else
    pass "$text: plain text, CR LF"
  fi
done
if LC_ALL=C grep -q -v $'\r$' "$folder/THIRD-PARTY-NOTICES.txt"; then
  fault "THIRD-PARTY-NOTICES.txt has lines without CR LF"
fi
if grep -q -x -F $'Version '"$version"$'\r' "$folder/INSTALL.txt" &&
   ! grep -q '@VERSION@' "$folder/INSTALL.txt" "$folder/THIRD-PARTY-NOTICES.txt"; then
  pass "INSTALL.txt names version $version"
else
  fault "INSTALL.txt does not name version $version"
fi
# The notices hold every licence text they were made from, verbatim.
notices=$(tr -d '\r' <"$folder/THIRD-PARTY-NOTICES.txt")
for source in third_party/glew/LICENSE.txt /usr/share/doc/mingw-w64-x86-64-dev/copyright \
              /usr/share/doc/g++-mingw-w64-x86-64-posix/copyright /usr/share/common-licenses/GPL-3; do
  if [[ "$notices" == *"$(cat "$source")"* ]]; then
    pass "THIRD-PARTY-NOTICES.txt holds $source"
  else
    fault "THIRD-PARTY-NOTICES.txt lacks $source"
  fi
done
for phrase in "GCC RUNTIME LIBRARY EXCEPTION" "winpthreads" "Not in this archive: PDFium."; do
  [[ "$notices" == *"$phrase"* ]] || fault "THIRD-PARTY-NOTICES.txt does not say \"$phrase\""
done

# --- The binaries, used from the unpacked folder -----------------------------------------
bash scripts/check-windows-imports.sh "$work/unpacked" || fault "a binary imports a mingw runtime DLL"
# A system DLL is an API set or one that Windows (here: Wine's system folder) provides.
system32=$WINEPREFIX/drive_c/windows/system32
foreign=0
for binary in "$folder"/*.dll "$folder"/*.exe; do
  while read -r import; do
    lower=${import,,}
    case $lower in api-ms-win-* | ext-ms-*) continue ;; esac
    if [ ! -f "$system32/$lower" ] || [ -f "$folder/$import" ]; then
      fault "$(basename "$binary") imports $import, which Windows does not provide"
      foreign=1
    fi
  done < <(x86_64-w64-mingw32-objdump -p "$binary" | sed -n 's/^[[:space:]]*DLL Name: //p')
done
[ $foreign = 1 ] || pass "every binary imports only system DLLs"

# Each binary says what it is: the version resource, read back from the unpacked file.
IFS=. read -r major minor patch <<<"$version"
resources_ok=1
for binary in "$folder"/*.dll "$folder"/*.exe; do
  file=$(basename "$binary")
  resource=$(x86_64-w64-mingw32-windres -i "$binary" -O rc 2>/dev/null | tr -d '\r') || resource=
  value() { sed -n "s/^ *VALUE \"$1\", \"\(.*\)\"\$/\1/p" <<<"$resource"; }
  problem=
  grep -q "^ *FILEVERSION $major, $minor, $patch, 0\$" <<<"$resource" || problem+=" FILEVERSION"
  grep -q "^ *PRODUCTVERSION $major, $minor, $patch, 0\$" <<<"$resource" || problem+=" PRODUCTVERSION"
  [ "$(value FileVersion)" = "$version" ] || problem+=" FileVersion"
  [ "$(value ProductVersion)" = "$version" ] || problem+=" ProductVersion"
  [ "$(value ProductName)" = "Presentation Sources" ] || problem+=" ProductName"
  [ "$(value OriginalFilename)" = "$file" ] || problem+=" OriginalFilename"
  [ -n "$(value FileDescription)" ] || problem+=" FileDescription"
  if [ -n "$problem" ]; then
    fault "$file: the version resource lacks or misstates:$problem"
    resources_ok=0
  fi
done
[ $resources_ok = 0 ] || pass "every binary carries version $version, its name and what it is"

for plugin in pdfpage-source:Pagora slideshow-source:Slidra; do
  file=${plugin%%:*}.dll
  if output=$(wine_run "$build/host/ffgl-host.exe" info "$folder/$file") &&
     grep -q "^name: ${plugin##*:}$" <<<"$output"; then
    pass "$file loads in the headless host as ${plugin##*:}"
  else
    fault "$file does not load in the headless host: $output"
  fi
done

code=0
output=$(wine_run "$folder/SlideRelay.exe") || code=$?
if [ "$code" = 2 ] &&
   grep -q -x "ERROR: A valid PowerPoint Slide Show window handle is required (--hwnd)." <<<"$output" &&
   [ "$(head -n 1 <<<"$output")" = "SlideRelay $version" ]; then
  pass "SlideRelay.exe without arguments: its version first, code 2 and its message"
else
  fault "SlideRelay.exe without arguments ended with code $code: $output"
fi
code=0
output=$(wine_run "$folder/SlideRelay.exe" --version) || code=$?
if [ "$code" = 0 ] && [ "$output" = "SlideRelay $version" ]; then
  pass "SlideRelay.exe --version prints \"SlideRelay $version\""
else
  fault "SlideRelay.exe --version ended with code $code: $output"
fi

# --- Reproducible --------------------------------------------------------------------------
for binary in "${expected[@]}"; do
  case $binary in *.dll | *.exe) rm -f "$build/bin/$binary" ;; esac
done
(umask 077 && TZ=Pacific/Auckland bash scripts/package.sh "$work/second")
if cmp -s "$archive" "$work/second/$archive_name"; then
  pass "a second packaging run, linked anew, gives the same bytes"
else
  fault "two packaging runs gave different archives: $archive, $work/second/$archive_name"
fi

exit $status
