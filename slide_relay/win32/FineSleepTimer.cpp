#include "slide_relay/FineSleepTimer.h"

#include <windows.h>
// After windows.h, which it builds on.
#include <timeapi.h>

namespace relay {

constexpr UINT kResolutionMilliseconds = 1;

FineSleepTimer::FineSleepTimer()
    : raised(timeBeginPeriod(kResolutionMilliseconds) == TIMERR_NOERROR) {}

FineSleepTimer::~FineSleepTimer() {
  if (raised) timeEndPeriod(kResolutionMilliseconds);
}

}  // namespace relay
