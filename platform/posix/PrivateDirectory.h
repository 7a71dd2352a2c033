// The one place of this user's shared objects on Linux, which no other user can enter: a
// directory of ours under $XDG_RUNTIME_DIR when that is set, else one under /dev/shm (shared
// and sticky, so another user may have made the name first). Either is used only when lstat
// shows a real directory, owned by us, that nobody else may read, write or enter.
#pragma once

#include <sys/stat.h>

#include <string>

namespace platform::posix {

// The directory, made 0700 when missing; empty when it is not ours (logged once per reason).
std::string PrivateDirectory();

// Why `status` (an lstat of the directory) is not a private directory of this user; empty
// when it is one.
std::string PrivateDirectoryProblem(const struct stat& status);

}  // namespace platform::posix
