// Programs found on the search path ($PATH), posix only: the file dialog's zenity and the
// Linux slide show controller's programs.
#pragma once

#include <string>

namespace platform {

// The full path of an executable regular file `program` in a folder of $PATH; "" when there is
// none. Empty entries (the current folder) are skipped: whatever lies in the working folder is
// not run by name.
std::string FindOnSearchPath(const std::string& program);

}  // namespace platform
