#!/usr/bin/env bash
# Starts the child in console-stop mode, sends it SIGINT from outside as a terminal's Ctrl+C
# would, and expects its console stop handler to end it with 0. Under Wine the signal to the
# Wine process arrives as CTRL_C_EVENT (no console is needed).
# Usage: console_stop_from_outside.sh FOLDER CHILD [RUNNER...]
set -u
folder=$1
child=$2
shift 2
ready="$folder/console-stop-ready.$$"
readyArgument=$ready
# A Windows child is given the path through Wine's Z: drive.
[ $# -gt 0 ] && readyArgument="Z:${ready//\//\\}"
rm -f "$ready"

"$@" "$child" console-stop "$readyArgument" </dev/null &
pid=$!
for _ in $(seq 1 600); do
  [ -f "$ready" ] && break
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.05
done
if [ ! -f "$ready" ]; then
  kill -KILL "$pid" 2>/dev/null
  echo "the child did not install its handler"
  exit 1
fi
kill -INT "$pid"
wait "$pid"
status=$?
rm -f "$ready"
if [ "$status" != 0 ]; then
  echo "the child ended with $status instead of 0 after SIGINT"
  exit 1
fi
echo "SIGINT reached the console stop handler"
