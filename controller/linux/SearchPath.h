// Programs the controller runs, found on the search path.
#pragma once

#include <string>

namespace show_controller {

// The full path of the executable file `program` in a folder of $PATH; "" when there is none.
// Empty entries (the current folder) are skipped: that folder is the plug-in's.
std::string FindProgram(const std::string& program);

}  // namespace show_controller
