#include "slide_source/ControllerCommandLine.h"

#include "controller/CommandLineQuoting.h"
#include "platform/Process.h"

namespace {

#ifdef _WIN32
constexpr char kControllerFile[] = "Start-ShowController.ps1";
constexpr char kControllerLog[] = "Start-ShowController.log";
constexpr char kPowerShell[] = "WindowsPowerShell\\v1.0\\powershell.exe";
// No profile, no prompt that would wait unseen. The process has no console window at all
// (it is started without one), so no window style is asked for.
constexpr char kPowerShellOptions[] =
    " -NoLogo -NoProfile -NonInteractive -ExecutionPolicy Bypass -Command ";
#else
constexpr char kControllerFile[] = "Start-ShowController";
#endif

// The UTF-8 length of the single quote that starts at `at`: the ASCII one, or one of the
// four typographic ones (U+2018 to U+201B) that Windows PowerShell also reads as a single
// quote; 0 for anything else.
size_t SingleQuoteLength(const std::string& text, size_t at) {
  if (text[at] == '\'') return 1;
  const auto byte = [&](size_t index) { return static_cast<unsigned char>(text[index]); };
  const bool typographic = at + 2 < text.size() && byte(at) == 0xE2 && byte(at + 1) == 0x80 &&
                           byte(at + 2) >= 0x98 && byte(at + 2) <= 0x9B;
  return typographic ? 3 : 0;
}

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
  for (size_t at = 0; at < text.size();) {
    const size_t quote = SingleQuoteLength(text, at);
    if (quote == 0) {
      literal += text[at++];
      continue;
    }
    literal.append(text, at, quote).append(text, at, quote);
    at += quote;
  }
  return literal + "'";
}

std::string ControllerCommandLine(const ControllerStart& start) {
  const ControllerNames& names = start.names;
  const std::string hostProcessId = std::to_string(start.hostProcessId);
#ifdef _WIN32
  // The script runs under the call operator, so that a script that cannot run at all still
  // leaves its reason in the log; the script's own exit code is the process's.
  const std::string command =
      "$log = " + PowerShellLiteral(start.logFolder) + "; try { & " +
      PowerShellLiteral(WildcardEscapedPath(start.pluginFolder + kControllerFile)) +
      " -SenderName " + PowerShellLiteral(names.sender) + " -StopEventName " +
      PowerShellLiteral(names.stopEvent) + " -NextEventName " + PowerShellLiteral(names.nextEvent) +
      " -PreviousEventName " + PowerShellLiteral(names.previousEvent) + " -HostProcessId " +
      hostProcessId +
      " -LogFolder $log; exit $LASTEXITCODE } catch { if ($log) { $text = "
      "'[{0:yyyy-MM-dd HH:mm:ss.fff}] [{1}] ERROR: Start-ShowController.ps1 could not run: {2} "
      "HRESULT=0x{3:X8}' -f (Get-Date), $PID, ($_.Exception.Message -replace '\\s+', ' '), "
      "$_.Exception.HResult; Add-Content -LiteralPath (Join-Path $log " +
      PowerShellLiteral(kControllerLog) + ") -Value $text -Encoding UTF8 }; exit 1 }";
  return controller::QuotedArgument(platform::SystemProgramFile(kPowerShell)) + kPowerShellOptions +
         controller::QuotedArgument(command);
#else
  return controller::QuotedArgument(start.pluginFolder + kControllerFile) + " -SenderName " +
         controller::QuotedArgument(names.sender) + " -StopEventName " +
         controller::QuotedArgument(names.stopEvent) + " -NextEventName " +
         controller::QuotedArgument(names.nextEvent) + " -PreviousEventName " +
         controller::QuotedArgument(names.previousEvent) + " -HostProcessId " + hostProcessId +
         " -LogFolder " + controller::QuotedArgument(start.logFolder);
#endif
}

std::string GuardCommandLine(const ControllerStart& start, const GuardedProcesses& guarded) {
  return controller::QuotedArgument(start.pluginFolder + "SlideRelay.exe") +
         " --guard-controller " + std::to_string(guarded.controllerId) + " --controller-start " +
         std::to_string(guarded.controllerStart) + " --host-process " +
         std::to_string(start.hostProcessId) + " --host-start " +
         std::to_string(guarded.hostStart) + " --grace " + std::to_string(kGuardGraceMilliseconds) +
         " --log-folder " + controller::QuotedArgument(start.logFolder);
}
