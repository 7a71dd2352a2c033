// The controller's one way to report: each message goes, stamped with the local time and the
// controller's process id, to "Start-ShowController.log" beside the controller, and bare to
// standard output.
#pragma once

#include <string>

#include "platform/Files.h"

namespace show_controller {

class ControllerLog {
 public:
  // Opens the log beside the running program; without it lines reach standard output only.
  ControllerLog();
  ControllerLog(const ControllerLog&) = delete;
  ControllerLog& operator=(const ControllerLog&) = delete;

  void Line(const std::string& message);

 private:
  platform::AppendStream file;
};

// The folder of the running program, ending in its separator; "" when it cannot be read.
std::string ProgramFolder();

}  // namespace show_controller
