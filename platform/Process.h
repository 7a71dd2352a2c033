// Child processes: started hidden from a Windows-style command line, waited on, terminated.
// win32: CreateProcessW (CREATE_NO_WINDOW: no console; the child's own windows show as it
// asks). posix: the command line split with the
// Windows rules and started with posix_spawnp in the given folder; a child stays in its
// parent's process group unless it heads a tree of its own.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// What Terminate and Close end.
enum class ProcessScope {
  // The child alone; Close leaves it running.
  Child,
  // The child and every process it starts, running or not: win32 a job object that kills them
  // all when it is terminated or closed; posix the child's own process group, killed as a
  // group (a descendant that moves to another group or session escapes it). A win32 job that
  // cannot be made or joined leaves the child alone in this scope rather than failing the start.
  Tree,
  // As Tree for Terminate, but Close, and the end of the caller however it ends, leave the
  // tree running, so that it can end in its own way (win32: a job without kill-on-close).
  DetachedTree,
};

class Process {
 public:
  Process() = default;
  ~Process();
  Process(Process&& other) noexcept;
  Process& operator=(Process&& other) noexcept;
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  // Starts `commandLine` (UTF-8) hidden, with `workingFolder` as current directory (the
  // caller's when empty); invalid Process on failure. A first word that is a full path is
  // started from exactly there (win32: it is also the application name, so nothing is
  // searched); one without a folder is looked up beside the running executable, then on the
  // search path; a relative one is taken from the caller's current directory.
  static Process StartHidden(const std::string& commandLine, const std::string& workingFolder,
                             ProcessScope scope = ProcessScope::Child);
  // A running process that someone else started, by its id, to wait on and terminate; invalid
  // when there is no such process or it may not be opened. The id must name a process that
  // cannot have ended and been replaced meanwhile (the caller's parent, or one whose handle
  // another process holds). win32: OpenProcess; posix: a pidfd (Linux 5.3). Close and the
  // end of the caller leave it running.
  static Process Open(uint32_t id);

  bool IsValid() const;
  // Zero-timeout wait: true while the process has not ended.
  bool IsRunning();
  // Waits up to `timeoutMilliseconds`; true when the process has ended.
  bool WaitForExit(uint32_t timeoutMilliseconds);
  // Ends the process (a tree: with everything it started); it then reports `exitCode`.
  bool Terminate(uint32_t exitCode);
  // The exit code once the process has ended; nothing while it runs or when it is unknown.
  std::optional<uint32_t> ExitCode();
  uint32_t Id() const;
  // When the process started, as a number that is the same for the same process and differs
  // for a later process that got the same id (win32: its creation time; posix: its start
  // time since boot in clock ticks); nothing when it cannot be read, or the process has ended
  // (posix).
  std::optional<uint64_t> StartTime();
  // Releases the handle: a child alone runs on, a tree is ended.
  void Close();

 private:
  bool Reap();  // posix: collects the status without blocking; true once the child has ended

  void* handle = nullptr;   // win32 process handle
  void* job = nullptr;      // win32 job object of a tree
  int pid = 0;              // posix child, or the opened process
  int pidfd = -1;           // posix: an opened process, not our child
  bool detached = false;    // posix: Close leaves the group running
  bool group = false;       // posix: the child leads its tree's process group
  bool reaped = false;      // posix: the child's status has been collected
  bool terminated = false;  // posix: ended by Terminate, which chose exitCode
  bool exitKnown = false;   // posix: exitCode holds the result
  uint32_t exitCode = 0;
};

// The id of the calling process.
uint32_t CurrentProcessId();

#ifdef _WIN32
// The full path of a file under the system folder (GetSystemDirectoryW), e.g.
// "WindowsPowerShell\v1.0\powershell.exe"; "" when the folder cannot be read.
std::string SystemProgramFile(const std::string& pathInSystemFolder);
#else
// Splits a command line into arguments with the Windows rules (quotes, backslashes before
// quotes, doubled quotes). Used by the posix start and tested on its own.
std::vector<std::string> SplitWindowsCommandLine(const std::string& commandLine);
#endif

}  // namespace platform
