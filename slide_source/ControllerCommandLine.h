// The command line that starts the slide show controller. Windows: Windows PowerShell by its
// path under the system folder (never a powershell.exe found by search), which runs the script
// beside the plug-in through a small command that writes an "ERROR:" line to the controller's
// log when the script cannot run at all (execution policy, a path it cannot resolve). Linux:
// the native controller beside the plug-in, with the same named arguments.
#pragma once

#include <cstdint>
#include <string>

struct ControllerNames {
  std::string sender;
  std::string stopEvent;
  std::string nextEvent;
  std::string previousEvent;
};

struct ControllerStart {
  std::string pluginFolder;  // ends in its separator
  // Where the controller and its relay write their logs, ending in its separator; "" when no
  // folder can be written.
  std::string logFolder;
  // The host's process: its end ends the show.
  uint32_t hostProcessId = 0;
  ControllerNames names;
};

std::string ControllerCommandLine(const ControllerStart& start);

// How long a controller has to close its show after its host has ended, before its guard
// terminates it: as long as the plug-in gives it after a stop.
constexpr uint32_t kGuardGraceMilliseconds = 15000;

// The controller and the host as the guard tells them apart: id and start time
// (platform::Process::StartTime).
struct GuardedProcesses {
  uint32_t controllerId = 0;
  uint64_t controllerStart = 0;
  uint64_t hostStart = 0;
};

// The command line of the controller's guard, "SlideRelay.exe" beside the plug-in
// (slide_relay/ControllerGuard.h).
std::string GuardCommandLine(const ControllerStart& start, const GuardedProcesses& guarded);

// A path as Windows PowerShell 5.1 resolves a script path: it reads it as a wildcard pattern,
// so in a path with "[" or "]" these and the escape character itself get a backtick.
std::string WildcardEscapedPath(const std::string& path);

// A PowerShell string literal: in single quotes, each single quote doubled.
std::string PowerShellLiteral(const std::string& text);
