#include "slide_source/ControllerCommandLine.h"

#include "controller/CommandLineQuoting.h"
#include "platform/Process.h"

namespace {

#ifdef _WIN32
constexpr char kControllerFile[] = "Start-ShowController.ps1";
constexpr char kControllerLog[] = "Start-ShowController.log";
constexpr char kPowerShell[] = "WindowsPowerShell\\v1.0\\powershell.exe";
// No profile, no prompt that would wait unseen, no console window of its own.
constexpr char kPowerShellOptions[] =
    " -NoLogo -NoProfile -NonInteractive -ExecutionPolicy Bypass -WindowStyle Hidden -Command ";
#else
constexpr char kControllerFile[] = "Start-ShowController";
#endif

}  // namespace

std::string WildcardEscapedPath(const std::string& path) {
  if (path.find_first_of("[]") == std::string::npos) return path;
  std::string escaped;
  for (const char c : path) {
    if (c == '[' || c == ']' || c == '`') escaped += '`';
    escaped += c;
  }
  return escaped;
}

std::string PowerShellLiteral(const std::string& text) {
  std::string literal = "'";
  for (const char c : text) {
    literal += c;
    if (c == '\'') literal += '\'';
  }
  return literal + "'";
}

std::string ControllerCommandLine(const std::string& pluginFolder, const ControllerNames& names) {
#ifdef _WIN32
  // The script runs under the call operator, so that a script that cannot run at all still
  // leaves its reason in the log; the script's own exit code is the process's.
  const std::string command =
      "$log = " + PowerShellLiteral(pluginFolder + kControllerLog) + "; try { & " +
      PowerShellLiteral(WildcardEscapedPath(pluginFolder + kControllerFile)) + " -SenderName " +
      PowerShellLiteral(names.sender) + " -StopEventName " + PowerShellLiteral(names.stopEvent) +
      " -NextEventName " + PowerShellLiteral(names.nextEvent) + " -PreviousEventName " +
      PowerShellLiteral(names.previousEvent) +
      "; exit $LASTEXITCODE } catch { $text = '[{0:yyyy-MM-dd HH:mm:ss.fff}] [{1}] ERROR: "
      "Start-ShowController.ps1 could not run: {2} HRESULT=0x{3:X8}' -f (Get-Date), $PID, "
      "($_.Exception.Message -replace '\\s+', ' '), $_.Exception.HResult; "
      "Add-Content -LiteralPath $log -Value $text -Encoding UTF8; exit 1 }";
  return controller::QuotedArgument(platform::SystemProgramFile(kPowerShell)) + kPowerShellOptions +
         controller::QuotedArgument(command);
#else
  return controller::QuotedArgument(pluginFolder + kControllerFile) + " -SenderName " +
         controller::QuotedArgument(names.sender) + " -StopEventName " +
         controller::QuotedArgument(names.stopEvent) + " -NextEventName " +
         controller::QuotedArgument(names.nextEvent) + " -PreviousEventName " +
         controller::QuotedArgument(names.previousEvent);
#endif
}
