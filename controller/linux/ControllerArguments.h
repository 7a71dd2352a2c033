// The controller's command line, the one the Windows script gets:
//   -SenderName <name> -StopEventName <stop> -NextEventName <next> -PreviousEventName <previous>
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
};

// Options in any order, names without regard to case; nothing when one of the four is missing
// or empty.
std::optional<ControllerArguments> ParseControllerArguments(
    const std::vector<std::string>& arguments);

}  // namespace show_controller
