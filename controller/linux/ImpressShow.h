// One LibreOffice Impress for the slide show of a copy of the deck, in a private folder (its
// own user profile, its temporary files and the copy, so that no lock file lands beside the
// operator's deck and no other LibreOffice is disturbed), accepting API connections on a pipe
// of its own. soffice starts as oosplash, which forks
// soffice.bin: both live in the process group the start gives the child, and End ends that
// whole group.
#pragma once

#include <sys/types.h>

#include <set>
#include <string>

#include "platform/Process.h"

namespace show_controller {

// The soffice program on the search path; "" when there is none.
std::string FindImpress();
// A file URL of an absolute path, every byte outside the unreserved set and "/" escaped.
std::string FileUrl(const std::string& path);

class ImpressShow {
 public:
  ImpressShow() = default;
  ~ImpressShow();
  ImpressShow(const ImpressShow&) = delete;
  ImpressShow& operator=(const ImpressShow&) = delete;

  // Starts the office for `deck`; false with the reason in `error`.
  bool Start(const std::string& soffice, const std::string& deck, std::string* error);
  // The copy of the deck that the office is to show, and the name of its API pipe.
  const std::string& DeckCopy() const { return deckCopy; }
  const std::string& PipeName() const { return pipeName; }
  // True while any of its processes lives.
  bool IsRunning();
  pid_t ProcessGroup() const { return group; }
  // Remembers the pipes LibreOffice has bound in /tmp (for its later starts and for the API),
  // which it leaves there when it is killed, and now and then when it ends after being told
  // to: End removes them. Called before LibreOffice is told to end, and by End.
  void NoteSockets();
  // Waits up to `graceMilliseconds` for LibreOffice to end by itself (after the show window
  // closed), then asks it to end, then kills what is left; removes the private folder.
  void End(uint32_t graceMilliseconds);

 private:
  bool WaitUntilEnded(uint32_t milliseconds);

  platform::Process process;
  pid_t group = 0;
  std::string folder;
  std::string deckCopy;
  std::string pipeName;
  std::set<std::string> sockets;
};

}  // namespace show_controller
