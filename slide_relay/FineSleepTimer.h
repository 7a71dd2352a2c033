// The system timer at 1 ms while an object lives, so that the publishing loop's 2 ms sleeps
// last about 2 ms and not a 15.6 ms tick. win32: timeBeginPeriod / timeEndPeriod (per process
// since Windows 10 2004). posix sleeps are that fine already: nothing to do.
#pragma once

namespace relay {

class FineSleepTimer {
 public:
  FineSleepTimer();
  ~FineSleepTimer();
  FineSleepTimer(const FineSleepTimer&) = delete;
  FineSleepTimer& operator=(const FineSleepTimer&) = delete;

  // True when this object raised the resolution (and will lower it again).
  bool Raised() const { return raised; }

 private:
  bool raised = false;
};

}  // namespace relay
