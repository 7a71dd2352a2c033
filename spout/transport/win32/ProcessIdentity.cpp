// Process identity on Windows: the process creation time as a FILETIME count.
#include "spout/transport/ProcessIdentity.h"

#include <windows.h>

namespace spout {
namespace {

constexpr DWORD kWatchRights = SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION;

uint64_t CreationTime(HANDLE process) {
  FILETIME creation{}, exit{}, kernel{}, user{};
  if (!GetProcessTimes(process, &creation, &exit, &kernel, &user)) return 0;
  return (static_cast<uint64_t>(creation.dwHighDateTime) << 32) | creation.dwLowDateTime;
}

// The id still names the process that started at `identity.start`.
bool SameStart(HANDLE process, const ProcessIdentity& identity) {
  if (identity.start == 0) return true;
  const uint64_t start = CreationTime(process);
  return start == 0 || start == identity.start;
}

}  // namespace

ProcessIdentity CurrentProcessIdentity() {
  ProcessIdentity identity;
  identity.pid = GetCurrentProcessId();
  identity.start = CreationTime(GetCurrentProcess());
  return identity;
}

std::optional<ProcessIdentity> RunningProcess(uint32_t pid) {
  if (pid == 0) return std::nullopt;
  HANDLE process = OpenProcess(kWatchRights, FALSE, pid);
  if (process == nullptr) {
    if (GetLastError() == ERROR_ACCESS_DENIED) return ProcessIdentity{pid, 0};
    return std::nullopt;
  }
  std::optional<ProcessIdentity> running;
  if (WaitForSingleObject(process, 0) == WAIT_TIMEOUT) {
    running = ProcessIdentity{pid, CreationTime(process)};
  }
  CloseHandle(process);
  return running;
}

bool IsProcessAlive(const ProcessIdentity& identity) {
  if (identity.pid == 0) return false;
  HANDLE process = OpenProcess(kWatchRights, FALSE, identity.pid);
  // An id that names no process gives ERROR_INVALID_PARAMETER; a process we may not query
  // still exists.
  if (process == nullptr) return GetLastError() == ERROR_ACCESS_DENIED;
  const bool alive =
      WaitForSingleObject(process, 0) == WAIT_TIMEOUT && SameStart(process, identity);
  CloseHandle(process);
  return alive;
}

void ProcessWatch::Watch(const ProcessIdentity& process) {
  Stop();
  identity = process;
}

void ProcessWatch::Stop() {
  if (handle != nullptr) CloseHandle(static_cast<HANDLE>(handle));
  handle = nullptr;
  identity = {};
  nextFullCheck = {};
}

bool ProcessWatch::Alive() {
  if (identity.pid == 0) return false;
  if (handle == nullptr) {
    // Not opened yet, or not ours to open: try again at most every kFullCheckInterval.
    const auto now = std::chrono::steady_clock::now();
    if (now < nextFullCheck) return true;
    nextFullCheck = now + kFullCheckInterval;
    HANDLE process = OpenProcess(kWatchRights, FALSE, identity.pid);
    if (process == nullptr) return GetLastError() == ERROR_ACCESS_DENIED;
    if (!SameStart(process, identity)) {
      CloseHandle(process);
      return false;
    }
    handle = process;
  }
  return WaitForSingleObject(static_cast<HANDLE>(handle), 0) == WAIT_TIMEOUT;
}

}  // namespace spout
