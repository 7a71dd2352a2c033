// Process identity on Linux: the start time in clock ticks from /proc/<pid>/stat.
#include "spout/transport/ProcessIdentity.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace spout {
namespace {

struct StatFields {
  char state = '?';
  uint64_t start = 0;
};

enum class StatResult { Read, NoProcess, Unreadable };

// The whole file into `buffer` (NUL-terminated), with no heap allocation: receivers ask on
// their frame path.
StatResult ReadStatFile(uint32_t pid, char* buffer, size_t capacity) {
  char path[32];
  std::snprintf(path, sizeof path, "/proc/%u/stat", static_cast<unsigned>(pid));
  const int file = open(path, O_RDONLY | O_CLOEXEC);
  if (file < 0) return errno == ENOENT ? StatResult::NoProcess : StatResult::Unreadable;
  size_t length = 0;
  while (length + 1 < capacity) {
    const ssize_t got = read(file, buffer + length, capacity - 1 - length);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    length += static_cast<size_t>(got);
  }
  close(file);
  buffer[length] = '\0';
  return StatResult::Read;
}

// Field 3 is the state and field 22 the start time; the command name (field 2) may hold
// spaces and parentheses, so fields are counted from its last ')'.
StatResult ReadStat(uint32_t pid, StatFields* fields) {
  char buffer[1024];
  const StatResult read = ReadStatFile(pid, buffer, sizeof buffer);
  if (read != StatResult::Read) return read;
  const char* cursor = std::strrchr(buffer, ')');
  if (cursor == nullptr) return StatResult::Unreadable;
  cursor += 1;
  for (int field = 3; field <= 22; ++field) {
    while (*cursor == ' ') ++cursor;
    if (*cursor == '\0') return StatResult::Unreadable;
    if (field == 3) fields->state = *cursor;
    if (field == 22) fields->start = std::strtoull(cursor, nullptr, 10);
    while (*cursor != ' ' && *cursor != '\0') ++cursor;
  }
  return StatResult::Read;
}

bool SignalReaches(uint32_t pid) {
  return kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH;
}

}  // namespace

ProcessIdentity CurrentProcessIdentity() {
  ProcessIdentity identity;
  identity.pid = static_cast<uint32_t>(getpid());
  StatFields fields;
  if (ReadStat(identity.pid, &fields) == StatResult::Read) identity.start = fields.start;
  return identity;
}

std::optional<ProcessIdentity> RunningProcess(uint32_t pid) {
  if (pid == 0) return std::nullopt;
  StatFields fields;
  switch (ReadStat(pid, &fields)) {
    case StatResult::NoProcess:
      return std::nullopt;
    case StatResult::Read:
      if (fields.state == 'Z' || fields.state == 'X') return std::nullopt;
      return ProcessIdentity{pid, fields.start};
    case StatResult::Unreadable:
      break;
  }
  if (!SignalReaches(pid)) return std::nullopt;
  return ProcessIdentity{pid, 0};
}

bool IsProcessAlive(const ProcessIdentity& identity) {
  if (identity.pid == 0) return false;
  StatFields fields;
  switch (ReadStat(identity.pid, &fields)) {
    case StatResult::NoProcess:
      return false;
    case StatResult::Read:
      if (fields.state == 'Z' || fields.state == 'X') return false;
      return identity.start == 0 || fields.start == identity.start;
    case StatResult::Unreadable:
      break;
  }
  return SignalReaches(identity.pid);
}

void ProcessWatch::Watch(const ProcessIdentity& process) {
  identity = process;
  nextFullCheck = {};
}

void ProcessWatch::Stop() {
  identity = {};
}

bool ProcessWatch::Alive() {
  if (identity.pid == 0 || !SignalReaches(identity.pid)) return false;
  const auto now = std::chrono::steady_clock::now();
  if (now < nextFullCheck) return true;
  nextFullCheck = now + kFullCheckInterval;
  return IsProcessAlive(identity);
}

}  // namespace spout
