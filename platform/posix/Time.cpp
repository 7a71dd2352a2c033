// Clocks and sleeping on posix: CLOCK_MONOTONIC for the tick, the local zone for stamps.
#include "platform/Time.h"

#include <cerrno>
#include <ctime>

namespace platform {

uint64_t TickMilliseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u;
}

LocalTime LocalTimeNow() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  std::tm local{};
  localtime_r(&now.tv_sec, &local);
  return LocalTime{static_cast<unsigned>(local.tm_year + 1900),
                   static_cast<unsigned>(local.tm_mon + 1), static_cast<unsigned>(local.tm_mday),
                   static_cast<unsigned>(local.tm_hour), static_cast<unsigned>(local.tm_min),
                   // A leap second shows as :59, as the Windows clock would give it.
                   static_cast<unsigned>(local.tm_sec > 59 ? 59 : local.tm_sec),
                   static_cast<unsigned>(now.tv_nsec / 1000000)};
}

void SleepMilliseconds(uint32_t milliseconds) {
  timespec remaining{static_cast<time_t>(milliseconds / 1000u),
                     static_cast<long>(milliseconds % 1000u) * 1000000L};
  // A signal handler (the console stop) interrupts the sleep; sleep out the rest.
  while (nanosleep(&remaining, &remaining) != 0 && errno == EINTR) {
  }
}

}  // namespace platform
