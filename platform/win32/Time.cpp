// Clocks and sleeping on Windows: GetTickCount64, GetLocalTime and Sleep.
#include "platform/Time.h"

#include <windows.h>

namespace platform {

uint64_t TickMilliseconds() {
  return GetTickCount64();
}

LocalTime LocalTimeNow() {
  SYSTEMTIME now{};
  GetLocalTime(&now);
  return LocalTime{now.wYear,   now.wMonth,  now.wDay,         now.wHour,
                   now.wMinute, now.wSecond, now.wMilliseconds};
}

void SleepMilliseconds(uint32_t milliseconds) {
  Sleep(milliseconds);
}

}  // namespace platform
