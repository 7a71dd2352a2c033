// Reporting a plug-in that crashes: the host names each plug-in call while it runs, and the
// handlers installed for the command line print that name before the process ends.
#pragma once

namespace host {

// The exit code of a process whose plug-in crashed.
constexpr int kExitCrashed = 3;

// Marks `call` (a string that lives for the whole run) as the plug-in call in progress.
class PluginCallScope {
 public:
  explicit PluginCallScope(const char* call);
  ~PluginCallScope();
  PluginCallScope(const PluginCallScope&) = delete;
  PluginCallScope& operator=(const PluginCallScope&) = delete;

 private:
  const char* previous;
};

// The plug-in call in progress; null when none is.
const char* CurrentPluginCall();

// The report line, "ffgl-host: plug-in crashed in <call> (<what>)\n" (or "crashed outside any
// plug-in call"), written in pieces through `write`, which must be safe inside a crash handler.
void WriteCrashReport(void (*write)(const char* text), const char* what);

// Installs process-wide handlers for crashes (and aborts) that print
// "ffgl-host: plug-in crashed in <call>" to standard error and exit with kExitCrashed.
void InstallCrashReport();

}  // namespace host
