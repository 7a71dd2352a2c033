// Clocks and sleeping: the system's 64-bit millisecond tick, local wall-clock time for log
// stamps, and a plain sleep. Steady-clock durations use std::chrono::steady_clock directly.
#pragma once

#include <cstdint>

namespace platform {

// Milliseconds since an arbitrary start (GetTickCount64 / CLOCK_MONOTONIC).
uint64_t TickMilliseconds();

struct LocalTime {
  unsigned year, month, day, hour, minute, second, millisecond;
};
LocalTime LocalTimeNow();

void SleepMilliseconds(uint32_t milliseconds);

}  // namespace platform
