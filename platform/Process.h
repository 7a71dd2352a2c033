// Child processes: started hidden from a Windows-style command line, waited on, terminated.
// win32: CreateProcessW (CREATE_NO_WINDOW, SW_HIDE). posix: the command line split with the
// Windows rules and started with posix_spawnp in the given folder.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

class Process {
 public:
  Process() = default;
  ~Process();
  Process(Process&& other) noexcept;
  Process& operator=(Process&& other) noexcept;
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  // Starts `commandLine` (UTF-8) hidden, its first word found on the search path, with
  // `workingFolder` as current directory; invalid Process on failure.
  static Process StartHidden(const std::string& commandLine, const std::string& workingFolder);

  bool IsValid() const;
  // Zero-timeout wait: true while the process has not ended.
  bool IsRunning();
  // Waits up to `timeoutMilliseconds`; true when the process has ended.
  bool WaitForExit(uint32_t timeoutMilliseconds);
  bool Terminate(uint32_t exitCode);
  uint32_t Id() const;
  // Releases the handle (does not end the process).
  void Close();

 private:
  void* handle = nullptr;  // win32 process handle
  int pid = 0;             // posix child
  bool reaped = false;
};

// Splits a command line into arguments with the Windows rules (quotes, backslashes before
// quotes, doubled quotes). Used by the posix start and tested on its own.
std::vector<std::string> SplitWindowsCommandLine(const std::string& commandLine);

}  // namespace platform
