// Process identity on Linux: the start time in clock ticks from /proc/<pid>/stat.
#include "spout/transport/ProcessIdentity.h"

#include <errno.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace spout {
namespace {

struct StatFields {
  char state = '?';
  uint64_t start = 0;
};

enum class StatResult { Read, NoProcess, Unreadable };

// Field 3 is the state and field 22 the start time; the command name (field 2) may hold
// spaces and parentheses, so fields are counted from its last ')'.
StatResult ReadStat(uint32_t pid, StatFields* fields) {
  const std::string path = "/proc/" + std::to_string(pid) + "/stat";
  FILE* file = std::fopen(path.c_str(), "re");
  if (file == nullptr) return errno == ENOENT ? StatResult::NoProcess : StatResult::Unreadable;
  char buffer[1024];
  const size_t length = std::fread(buffer, 1, sizeof buffer - 1, file);
  std::fclose(file);
  buffer[length] = '\0';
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

}  // namespace

ProcessIdentity CurrentProcessIdentity() {
  ProcessIdentity identity;
  identity.pid = static_cast<uint32_t>(getpid());
  StatFields fields;
  if (ReadStat(identity.pid, &fields) == StatResult::Read) identity.start = fields.start;
  return identity;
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
  return kill(static_cast<pid_t>(identity.pid), 0) == 0 || errno != ESRCH;
}

}  // namespace spout
