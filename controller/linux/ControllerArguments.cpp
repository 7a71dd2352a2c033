#include "controller/linux/ControllerArguments.h"

#include <strings.h>

namespace show_controller {

std::optional<ControllerArguments> ParseControllerArguments(
    const std::vector<std::string>& arguments) {
  ControllerArguments parsed;
  struct Option {
    const char* name;
    std::string* value;
  };
  const Option options[] = {{"-SenderName", &parsed.senderName},
                            {"-StopEventName", &parsed.stopEventName},
                            {"-NextEventName", &parsed.nextEventName},
                            {"-PreviousEventName", &parsed.previousEventName}};
  for (size_t index = 0; index + 1 < arguments.size(); ++index) {
    if (strcasecmp(arguments[index].c_str(), "-LogFolder") == 0) {
      parsed.logFolder = arguments[++index];
      continue;
    }
    for (const Option& option : options) {
      if (strcasecmp(arguments[index].c_str(), option.name) == 0) {
        *option.value = arguments[++index];
        break;
      }
    }
  }
  for (const Option& option : options) {
    if (option.value->empty()) return std::nullopt;
  }
  return parsed;
}

}  // namespace show_controller
