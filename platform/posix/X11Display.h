// The process's one X11 connection for desktop queries, opened on first use from $DISPLAY.
// Requests on it are serialised, and its protocol errors are ignored instead of ending the
// process: callers read each request's status.
#pragma once

#include <X11/Xlib.h>

#include <mutex>

namespace platform::x11 {

// Holds the connection's lock for the caller's sequence of requests.
class DisplayLock {
 public:
  DisplayLock();
  DisplayLock(const DisplayLock&) = delete;
  DisplayLock& operator=(const DisplayLock&) = delete;

  // Null when no X server could be reached.
  Display* display() const { return connection; }

 private:
  std::unique_lock<std::mutex> lock;
  Display* connection;
};

}  // namespace platform::x11
