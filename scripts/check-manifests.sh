#!/usr/bin/env bash
# Reads the application manifest back from each Windows binary in a folder (the resource
# compiler's own decompiler, x86_64-w64-mingw32-windres) and checks it: exactly one manifest,
# resource 1 of an executable and 2 of a DLL, asInvoker, Windows 10 and 11 as supported
# systems, and per-monitor DPI awareness v2 for SlideRelay.exe alone.
# Usage: scripts/check-manifests.sh FOLDER
set -euo pipefail
folder=$1
windows_10_and_11='<supportedOS Id="{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"/>'
failed=0
checked=0
for binary in "$folder"/*.dll "$folder"/*.exe; do
  [ -f "$binary" ] || continue
  file=$(basename "$binary")
  case $file in *.exe) id=1 ;; *) id=2 ;; esac
  resources=$(x86_64-w64-mingw32-windres -i "$binary" -O rc 2>/dev/null | tr -d '\r') || resources=
  names=$(sed -n 's/^\([0-9]*\) 24 \/\* RT_MANIFEST \*\/$/\1/p' <<<"$resources" | tr '\n' ' ')
  # The manifest's text: the quoted lines of its block, with "" read as one quote.
  manifest=$(awk -v id="$id" '
    $0 == id " 24 /* RT_MANIFEST */" { inside = 1; next }
    inside && /^END$/ { exit }
    inside && /^  "/ { line = substr($0, 4, length($0) - 4); gsub(/""/, "\"", line);
                       gsub(/\\n/, "\n", line); gsub(/\\r/, "", line); printf "%s", line }
  ' <<<"$resources")
  problem=
  [ "$names" = "$id " ] || problem+=" resources ${names:-none} instead of $id alone;"
  grep -q '<requestedExecutionLevel level="asInvoker" uiAccess="false"/>' <<<"$manifest" ||
    problem+=" no asInvoker;"
  grep -q -F "$windows_10_and_11" <<<"$manifest" || problem+=" no Windows 10/11 supportedOS;"
  if [ "$file" = SlideRelay.exe ]; then
    grep -q '>PerMonitorV2, PerMonitor</dpiAwareness>' <<<"$manifest" || problem+=" no PerMonitorV2;"
  elif grep -q 'dpiAware' <<<"$manifest"; then
    problem+=" DPI awareness that only the relay asks for;"
  fi
  if [ -n "$problem" ]; then
    echo "check-manifests: FAILED: $file:$problem" >&2
    failed=1
  fi
  checked=$((checked + 1))
done
[ "$checked" -gt 0 ] || { echo "check-manifests: FAILED: no binaries in $folder" >&2; exit 1; }
[ $failed = 1 ] || echo "check-manifests: ok: $checked binaries carry their manifest"
exit $failed
