// Who owns a registry slot: a process id and the process's start time, so that an id the
// system has handed to a later process does not keep a dead sender alive.
// posix: /proc/<pid>/stat (start time, zombie state), kill(pid, 0) where /proc is missing.
// win32: OpenProcess, a zero-timeout wait and the process creation time.
#pragma once

#include <cstdint>

namespace spout {

struct ProcessIdentity {
  uint32_t pid = 0;
  // 0 when the start time could not be read; the id alone then decides.
  uint64_t start = 0;
};

ProcessIdentity CurrentProcessIdentity();

// False once the process has ended (a zombie counts as ended) or its id names another
// process now; true while it runs or when that cannot be told.
bool IsProcessAlive(const ProcessIdentity& identity);

}  // namespace spout
