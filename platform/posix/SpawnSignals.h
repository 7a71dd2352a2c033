// The signal state a posix_spawn child starts with: nothing blocked, every handler back to its
// default, whatever the starting thread had.
#pragma once

#include <spawn.h>

namespace platform {

// Sets the mask and the defaults on `attributes`; gives the flags they need.
short ResetChildSignals(posix_spawnattr_t& attributes);

}  // namespace platform
