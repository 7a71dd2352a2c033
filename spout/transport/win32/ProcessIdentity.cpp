// Process identity on Windows: the process creation time as a FILETIME count.
#include "spout/transport/ProcessIdentity.h"

#include <windows.h>

namespace spout {
namespace {

uint64_t CreationTime(HANDLE process) {
  FILETIME creation{}, exit{}, kernel{}, user{};
  if (!GetProcessTimes(process, &creation, &exit, &kernel, &user)) return 0;
  return (static_cast<uint64_t>(creation.dwHighDateTime) << 32) | creation.dwLowDateTime;
}

}  // namespace

ProcessIdentity CurrentProcessIdentity() {
  ProcessIdentity identity;
  identity.pid = GetCurrentProcessId();
  identity.start = CreationTime(GetCurrentProcess());
  return identity;
}

bool IsProcessAlive(const ProcessIdentity& identity) {
  if (identity.pid == 0) return false;
  HANDLE process =
      OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, identity.pid);
  // An id that names no process gives ERROR_INVALID_PARAMETER; a process we may not query
  // still exists.
  if (process == nullptr) return GetLastError() == ERROR_ACCESS_DENIED;
  bool alive = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
  if (alive && identity.start != 0) {
    const uint64_t start = CreationTime(process);
    alive = start == 0 || start == identity.start;
  }
  CloseHandle(process);
  return alive;
}

}  // namespace spout
