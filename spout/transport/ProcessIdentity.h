// Who owns a registry slot: a process id and the process's start time, so that an id the
// system has handed to a later process does not keep a dead sender alive.
// posix: /proc/<pid>/stat (start time, zombie state), kill(pid, 0) where /proc is missing.
// win32: OpenProcess, a zero-timeout wait and the process creation time.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

namespace spout {

struct ProcessIdentity {
  uint32_t pid = 0;
  // 0 when the start time could not be read; the id alone then decides.
  uint64_t start = 0;
};

ProcessIdentity CurrentProcessIdentity();

// The process that has `pid` now; nothing once none has (a zombie counts as ended). Its start
// is 0 when it could not be read.
std::optional<ProcessIdentity> RunningProcess(uint32_t pid);

// False once the process has ended (a zombie counts as ended) or its id names another
// process now; true while it runs or when that cannot be told.
bool IsProcessAlive(const ProcessIdentity& identity);

// IsProcessAlive for one process, cheap enough for every frame and free of heap allocation.
// posix: kill(pid, 0) on every call, the full check when the watch starts and then at most
// every kFullCheckInterval (so an ended process that is not yet reaped, or an id taken over,
// shows within that time). win32: the process handle stays open, which keeps its id from
// being reused, and every call is a zero-timeout wait on it.
class ProcessWatch {
 public:
  static constexpr std::chrono::milliseconds kFullCheckInterval{500};

  ProcessWatch() = default;
  ~ProcessWatch() { Stop(); }
  ProcessWatch(const ProcessWatch&) = delete;
  ProcessWatch& operator=(const ProcessWatch&) = delete;

  void Watch(const ProcessIdentity& process);
  void Stop();
  bool Alive();

 private:
  ProcessIdentity identity;
  std::chrono::steady_clock::time_point nextFullCheck;
  void* handle = nullptr;  // win32: the open process, or null while it could not be opened
};

}  // namespace spout
