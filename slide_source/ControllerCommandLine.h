// The command line that starts the slide show controller. Windows: Windows PowerShell by its
// path under the system folder (never a powershell.exe found by search), which runs the script
// beside the plug-in through a small command that writes an "ERROR:" line to the controller's
// log when the script cannot run at all (execution policy, a path it cannot resolve). Linux:
// the native controller beside the plug-in, with the same four named arguments.
#pragma once

#include <string>

struct ControllerNames {
  std::string sender;
  std::string stopEvent;
  std::string nextEvent;
  std::string previousEvent;
};

// `pluginFolder` ends in its separator.
std::string ControllerCommandLine(const std::string& pluginFolder, const ControllerNames& names);

// A path as Windows PowerShell 5.1 resolves a script path: it reads it as a wildcard pattern,
// so in a path with "[" or "]" these and the escape character itself get a backtick.
std::string WildcardEscapedPath(const std::string& path);

// A PowerShell string literal: in single quotes, each single quote doubled.
std::string PowerShellLiteral(const std::string& text);
