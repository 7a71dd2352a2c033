// The user's own folder for what a program keeps between runs (its logs): one that only this
// user writes to, whoever installed the program and wherever.
// win32: the user's local application data (FOLDERID_LocalAppData, %LOCALAPPDATA%).
// posix: $XDG_STATE_HOME when it is an absolute path, else ~/.local/state.
#pragma once

#include <string>

namespace platform {

// The folder `name` in that place, created (with its parents) when missing, ending in its
// separator; "" when it cannot be found or made.
std::string UserStateFolder(const std::string& name);

}  // namespace platform
