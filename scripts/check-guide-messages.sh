#!/usr/bin/env bash
# Checks that every log line the operator's guide quotes is one the code writes, and that its
# table of the relay's exit codes lists the relay's codes (scripts/check-guide-messages.mjs
# says how the guide is read). A copy of the guide with one line changed must fail, naming
# that line, so that a check that stopped reading the guide cannot pass.
# Usage: scripts/check-guide-messages.sh [guide]   (default: packaging/INSTALL.txt)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
guide=${1:-packaging/INSTALL.txt}

# The code behind the Windows build's messages: the plug-ins, the relay, the libraries they
# link and the controller script. The Linux-only parts are left out: a line that only they
# write would not reach an operator on Windows.
mapfile -t sources < <(find pdf_source pdf_render slide_source slide_relay shared spout platform \
                         -type f \( -name '*.cpp' -o -name '*.h' \) 2>/dev/null |
                       grep -v -e '/posix/' -e '/linux/' | sort)
sources+=(controller/Start-ShowController.ps1)
check() { node scripts/check-guide-messages.mjs "$1" slide_relay/ExitCodes.h "${sources[@]}"; }

wrong=$(mktemp)
trap 'rm -f "$wrong"' EXIT
sed 's/^  Pagora: selected PDF has no readable pages\.$/  Pagora: the selected PDF has no pages./' \
  "$guide" >"$wrong"
if cmp -s "$guide" "$wrong"; then
  echo "check-guide-messages: FAILED: the self-test's line is not in $guide" >&2
  exit 1
fi
if output=$(check "$wrong" 2>&1) ||
   ! grep -q '"Pagora: the selected PDF has no pages\."' <<<"$output"; then
  echo "check-guide-messages: FAILED: a guide that quotes a line the code does not write" \
       "passed: $output" >&2
  exit 1
fi

check "$guide"
