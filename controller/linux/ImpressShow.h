// One LibreOffice Impress slide show of a copy of the deck, in a private folder (its own user
// profile, its temporary files and the copy, so that no lock file lands beside the operator's
// deck and no other LibreOffice is disturbed). soffice starts as oosplash, which forks
// soffice.bin: both live in the process group the start gives the child, and End ends that
// whole group.
#pragma once

#include <sys/types.h>

#include <string>

#include "platform/Process.h"

namespace show_controller {

// The soffice program on the search path; "" when there is none.
std::string FindImpress();

class ImpressShow {
 public:
  ImpressShow() = default;
  ~ImpressShow();
  ImpressShow(const ImpressShow&) = delete;
  ImpressShow& operator=(const ImpressShow&) = delete;

  // Starts the show of `deck`; false with the reason in `error`.
  bool Start(const std::string& soffice, const std::string& deck, std::string* error);
  // True while any of its processes lives.
  bool IsRunning();
  pid_t ProcessGroup() const { return group; }
  // Waits up to `graceMilliseconds` for LibreOffice to end by itself (after the show window
  // closed), then asks it to end, then kills what is left; removes the private folder.
  void End(uint32_t graceMilliseconds);

 private:
  bool WaitUntilEnded(uint32_t milliseconds);

  platform::Process process;
  pid_t group = 0;
  std::string folder;
};

}  // namespace show_controller
