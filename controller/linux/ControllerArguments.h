// The controller's command line, the one the Windows script gets:
//   -SenderName <name> -StopEventName <stop> -NextEventName <next> -PreviousEventName <previous>
//   [-HostProcessId <pid>] [-LogFolder <folder>]
// The host is this controller's parent, whose end it watches anyway, so -HostProcessId is
// accepted and not needed.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace show_controller {

struct ControllerArguments {
  std::string senderName;
  std::string stopEventName;
  std::string nextEventName;
  std::string previousEventName;
  // Where the controller's and the relay's logs go, ending in its separator ("" for none);
  // nothing when not given.
  std::optional<std::string> logFolder;
};

// Options in any order, names without regard to case; nothing when one of the four names is
// missing or empty.
std::optional<ControllerArguments> ParseControllerArguments(
    const std::vector<std::string>& arguments);

}  // namespace show_controller
