// The process behind an X11 window, from the server's own record of its client (XRes): it
// needs no help from the client, unlike _NET_WM_PID.
#pragma once

#include <X11/Xlib.h>
#include <sys/types.h>

namespace platform::x11 {

// The id of the process whose client created `window`; 0 when the server cannot tell.
pid_t ClientProcessOfWindow(Display* display, Window window);

}  // namespace platform::x11
