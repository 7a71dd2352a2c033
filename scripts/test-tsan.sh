#!/usr/bin/env bash
# Runs the ThreadSanitizer build's tests (built by scripts/test.sh), with the suppressions of
# scripts/tsan.supp; a report fails the test that made it.
# Usage: scripts/test-tsan.sh JOBS
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
export TSAN_OPTIONS="suppressions=$root/scripts/tsan.supp halt_on_error=1 exitcode=66 second_deadlock_stack=1"
ctest --preset linux-tsan -j "$1" --timeout 300
