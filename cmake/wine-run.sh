#!/usr/bin/env bash
# Runs one Windows program under Wine with settings that make failures exit instead of hang.
# Wine hands the program's stderr on to Wine processes that can outlive it (the desktop, a
# console host, a killed child that lingers), and whoever reads that pipe would wait for them.
# So the program writes to a file of its own, relayed to our output for as long as it runs;
# it keeps this process's id, so that signals and a kill still reach it.
: "${WINEPREFIX:?WINEPREFIX must name the test prefix}"
export WINEPREFIX WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d"
output=$(mktemp "${TMPDIR:-/tmp}/wine-run.XXXXXX") || exit 125
(
  tail -s 0.1 -n +1 --pid=$$ -f "$output" </dev/null
  rm -f "$output"
) &
exec wine "$@" >"$output" 2>&1
