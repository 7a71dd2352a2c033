// The shared X11 connection and the error handler that keeps Xlib from exiting on its errors.
#include "platform/posix/X11Display.h"

#include <atomic>

#include "platform/posix/X11Connect.h"

namespace platform::x11 {

namespace {

std::atomic<Display*> ownDisplay{nullptr};
std::atomic<XErrorHandler> previousHandler{nullptr};

// Xlib's default handler exits the process; errors of other connections keep the handler
// they had before.
int IgnoreOwnErrors(Display* display, XErrorEvent* event) {
  if (display == ownDisplay.load()) {
    return 0;
  }
  const XErrorHandler previous = previousHandler.load();
  return previous != nullptr ? previous(display, event) : 0;
}

class Connection {
 public:
  Connection() {
    XInitThreads();
    display = platform::x11::OpenDisplay();
    if (display != nullptr) {
      ownDisplay.store(display);
      previousHandler.store(XSetErrorHandler(IgnoreOwnErrors));
    }
  }

  // Runs when the module unloads: the handler must not outlive its code.
  ~Connection() {
    if (display == nullptr) {
      return;
    }
    const XErrorHandler current = XSetErrorHandler(previousHandler.load());
    if (current != IgnoreOwnErrors) {
      XSetErrorHandler(current);
    }
    XCloseDisplay(display);
    ownDisplay.store(nullptr);
  }

  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  std::mutex mutex;
  Display* display = nullptr;
};

Connection& SharedConnection() {
  static Connection connection;
  return connection;
}

}  // namespace

DisplayLock::DisplayLock()
    : lock(SharedConnection().mutex), connection(SharedConnection().display) {}

}  // namespace platform::x11
