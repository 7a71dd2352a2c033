#!/usr/bin/env bash
# Syntax check of the controller script for Windows PowerShell 5.1, with the parser that
# scripts/bootstrap.sh installs, and the commands it may not use (compiled code, WMI). The
# checker must also reject each construct 5.1 lacks and each such command, so that a grammar
# that starts to accept one cannot pass a script that would not run.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
modules="$root/third_party/node-tools/node_modules"
checker="$root/scripts/check-controller-script.mjs"
[ -d "$modules/tree-sitter-powershell" ] || {
  echo "check-controller-script: run scripts/bootstrap.sh first" >&2
  exit 1
}

samples=$(mktemp -d)
trap 'rm -rf "$samples"' EXIT
index=0
while IFS= read -r line; do
  index=$((index + 1))
  printf '%s\n' "$line" >"$samples/sample$index.ps1"
done <<'SAMPLES'
$a = $b ?? 'default'
$a ??= 3
$n = $window?.HWND
$n = ${window}?.HWND
$t = $ok ? 'yes' : 'no'
Get-Item x && Get-Item y
Get-Item x || exit 1
if ($a { $b }
Add-Type -MemberDefinition '[DllImport("user32.dll")] public static extern bool IsWindow(IntPtr w);' -Name N
& { add-type -TypeDefinition 'public class A {}' }
$self = Get-CimInstance Win32_Process -Filter "ProcessId = $PID"
gwmi Win32_Process
SAMPLES

node "$checker" "$modules" --expect-rejected "$samples"/*.ps1
node "$checker" "$modules" "$root/controller/Start-ShowController.ps1"
echo "check-controller-script: Start-ShowController.ps1 parses for Windows PowerShell 5.1 and compiles no code"
