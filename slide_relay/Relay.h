// SlideRelay's main sequence after the log is open: the command line, the capture
// prerequisites, the sender binding, capturing, the publishing loop and the shutdown, inside
// the one error boundary that turns failures into exit codes.
#pragma once

#include <string>
#include <vector>

#include "slide_relay/RelayLog.h"
#include "slide_relay/RelayServices.h"

namespace relay {

// Runs the relay and returns its exit code (slide_relay/ExitCodes.h). `arguments` are UTF-8
// with the program at 0; "SpoutLibrary.dll" is loaded from `moduleDirectory`.
int RunSlideRelay(const std::vector<std::string>& arguments, const std::string& moduleDirectory,
                  const RelayServices& services, RelayLog& log);

}  // namespace relay
