// Test helper: an X11 client that maps a top-level window with a child, optionally names
// its process in _NET_WM_PID on the top level, gives the child the input focus, prints the
// child's id and stays until its standard input closes.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "platform/posix/X11Connect.h"

int main(int argc, char** argv) {
  const bool namePid = argc > 1 && std::strcmp(argv[1], "--net-wm-pid") == 0;
  Display* display = platform::x11::OpenDisplay();
  if (display == nullptr) {
    return 2;
  }
  const Window topLevel =
      XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 64, 64, 0, 0, 0);
  const Window child = XCreateSimpleWindow(display, topLevel, 0, 0, 32, 32, 0, 0, 0);
  if (namePid) {
    const unsigned long pid = static_cast<unsigned long>(getpid());
    XChangeProperty(display, topLevel, XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(&pid), 1);
  }
  // Without a window manager the maps take effect at once, so the child is viewable.
  XMapWindow(display, topLevel);
  XMapWindow(display, child);
  XSetInputFocus(display, child, RevertToParent, CurrentTime);
  XSync(display, False);
  std::printf("%lu\n", child);
  std::fflush(stdout);
  char buffer[64];
  while (read(STDIN_FILENO, buffer, sizeof buffer) > 0) {
  }
  XCloseDisplay(display);
  return 0;
}
