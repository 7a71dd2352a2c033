# Sourced: one Wine prefix and one wineserver for the Windows tests, on the current DISPLAY.
# Service processes get /dev/null stdio so that they never hold a test's output pipe.
start_wine() {
  export WINEPREFIX=$1 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d"
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    mkdir -p "$WINEPREFIX"
    wineboot -i </dev/null >/dev/null 2>&1 || true
    wineserver -w
  fi
  wineserver -p </dev/null >/dev/null 2>&1
  wine cmd /c exit </dev/null >/dev/null 2>&1 || true
}
stop_wine() {
  wineserver -k 2>/dev/null || true
}
