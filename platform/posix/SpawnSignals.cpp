#include "platform/posix/SpawnSignals.h"

#include <signal.h>

namespace platform {

short ResetChildSignals(posix_spawnattr_t& attributes) {
  sigset_t noSignals;
  sigemptyset(&noSignals);
  sigset_t defaultSignals;
  sigfillset(&defaultSignals);
  sigdelset(&defaultSignals, SIGKILL);
  sigdelset(&defaultSignals, SIGSTOP);
  posix_spawnattr_setsigmask(&attributes, &noSignals);
  posix_spawnattr_setsigdefault(&attributes, &defaultSignals);
  return POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
}

}  // namespace platform
