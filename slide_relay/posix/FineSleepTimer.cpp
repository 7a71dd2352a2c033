#include "slide_relay/FineSleepTimer.h"

namespace relay {

FineSleepTimer::FineSleepTimer() = default;

FineSleepTimer::~FineSleepTimer() = default;

}  // namespace relay
