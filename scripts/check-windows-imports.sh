#!/usr/bin/env bash
# Fails when a Windows binary of the build imports a mingw runtime DLL (it would not load
# on a user's machine).
set -euo pipefail
build=${1:-build/windows}
status=0
while IFS= read -r -d '' binary; do
  if x86_64-w64-mingw32-objdump -p "$binary" | grep -i -E 'DLL Name: (libstdc\+\+|libgcc|libwinpthread)' >/dev/null; then
    echo "imports a mingw runtime DLL: $binary" >&2
    status=1
  fi
done < <(find "$build/bin" "$build/tests" "$build/host" -type f \( -name '*.dll' -o -name '*.exe' \) -print0 2>/dev/null)
[ $status = 0 ] && echo "windows binaries: self-contained"
exit $status
