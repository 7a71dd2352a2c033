// The controller's one way to report: each message goes, stamped with the local time and the
// controller's process id, to "Start-ShowController.log" in the log folder it was given (else
// beside the controller), and bare to standard output.
#pragma once

#include <string>

#include "platform/Files.h"

namespace show_controller {

class ControllerLog {
 public:
  // Until OpenIn, lines reach standard output only.
  ControllerLog() = default;
  ControllerLog(const ControllerLog&) = delete;
  ControllerLog& operator=(const ControllerLog&) = delete;

  // Opens the log in `folder` (ending in its separator); "" keeps no file.
  void OpenIn(const std::string& folder);
  void Line(const std::string& message);

 private:
  platform::AppendStream file;
};

// The folder of the running program, ending in its separator; "" when it cannot be read.
std::string ProgramFolder();

}  // namespace show_controller
