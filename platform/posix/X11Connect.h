// Opening a connection to the X server named by $DISPLAY. A busy server (Xvfb under load)
// refuses a connect with EAGAIN now and then, so the open is retried for a short while.
#pragma once

#include <X11/Xlib.h>

namespace platform::x11 {

// Null at once when DISPLAY is unset; null when the server cannot be reached within ~2 s.
Display* OpenDisplay();

}  // namespace platform::x11
