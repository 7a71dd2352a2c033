#!/usr/bin/env bash
# Runs one Windows program under Wine with settings that make failures exit instead of hang.
: "${WINEPREFIX:?WINEPREFIX must name the test prefix}"
export WINEPREFIX WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d"
exec wine "$@"
