// The console stop on posix: SIGINT (Ctrl+C) and SIGTERM run the callback in the signal
// handler.
#include "platform/ConsoleStop.h"

#include <signal.h>

#include <atomic>

namespace platform {
namespace {

std::atomic<ConsoleStopCallback> stopCallback{nullptr};
static_assert(std::atomic<ConsoleStopCallback>::is_always_lock_free,
              "the signal handler may only touch lock-free atomics");

void OnStopSignal(int) {
  const ConsoleStopCallback callback = stopCallback.load();
  if (callback != nullptr) callback();
}

}  // namespace

bool InstallConsoleStopHandler(ConsoleStopCallback callback) {
  stopCallback.store(callback);
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  return sigaction(SIGINT, &action, nullptr) == 0 && sigaction(SIGTERM, &action, nullptr) == 0;
}

// A signal does not end the process when its handler returns: nothing waits.
void ConsoleStopFinished() {}

}  // namespace platform
