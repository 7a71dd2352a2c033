// Closing the show window as an operator does: Escape pressed with the focus on it.
#pragma once

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <cstdint>

#include "platform/posix/X11Connect.h"

namespace slidra_test {

inline bool PressEscapeOn(uint64_t window) {
  Display* display = platform::x11::OpenDisplay();
  if (display == nullptr) return false;
  const KeyCode escape = XKeysymToKeycode(display, XK_Escape);
  // With the server held, no other client (the controller returns the focus the show takes)
  // can move the focus between these requests.
  XGrabServer(display);
  XSetInputFocus(display, window, RevertToPointerRoot, CurrentTime);
  XTestFakeKeyEvent(display, escape, True, CurrentTime);
  XTestFakeKeyEvent(display, escape, False, CurrentTime);
  XUngrabServer(display);
  XSync(display, False);
  XCloseDisplay(display);
  return true;
}

}  // namespace slidra_test
