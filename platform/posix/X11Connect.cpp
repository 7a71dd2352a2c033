// Retrying open of the X display.
#include "platform/posix/X11Connect.h"

#include <chrono>
#include <cstdlib>
#include <thread>

namespace platform::x11 {

Display* OpenDisplay() {
  const char* name = std::getenv("DISPLAY");
  if (name == nullptr || *name == '\0') {
    return nullptr;
  }
  constexpr int kAttempts = 100;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    if (Display* display = XOpenDisplay(name)) {
      return display;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return nullptr;
}

}  // namespace platform::x11
