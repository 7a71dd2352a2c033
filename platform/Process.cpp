// Process ownership, the same on every system; starting, waiting and ending are in
// posix/Process.cpp and win32/Process.cpp.
#include "platform/Process.h"

#include <utility>

namespace platform {

Process::~Process() {
  Close();
}

Process::Process(Process&& other) noexcept
    : handle(std::exchange(other.handle, nullptr)),
      job(std::exchange(other.job, nullptr)),
      pid(std::exchange(other.pid, 0)),
      pidfd(std::exchange(other.pidfd, -1)),
      detached(std::exchange(other.detached, false)),
      group(std::exchange(other.group, false)),
      reaped(std::exchange(other.reaped, false)),
      terminated(std::exchange(other.terminated, false)),
      exitKnown(std::exchange(other.exitKnown, false)),
      exitCode(std::exchange(other.exitCode, 0)) {}

Process& Process::operator=(Process&& other) noexcept {
  if (this != &other) {
    Close();
    handle = std::exchange(other.handle, nullptr);
    job = std::exchange(other.job, nullptr);
    pid = std::exchange(other.pid, 0);
    pidfd = std::exchange(other.pidfd, -1);
    detached = std::exchange(other.detached, false);
    group = std::exchange(other.group, false);
    reaped = std::exchange(other.reaped, false);
    terminated = std::exchange(other.terminated, false);
    exitKnown = std::exchange(other.exitKnown, false);
    exitCode = std::exchange(other.exitCode, 0);
  }
  return *this;
}

}  // namespace platform
