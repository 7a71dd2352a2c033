// A top-level X11 window of its own client connection, painted by the server alone: a solid
// background and a marker square in its top-left corner, so no event loop has to run.
#pragma once

#include <X11/Xlib.h>

#include <cstdint>

#include "platform/posix/X11Connect.h"

namespace relay_test {

class X11TestWindow {
 public:
  // Colours are 0xRRGGBB pixel values of the default 24-bit TrueColor visual.
  X11TestWindow(int x, int y, unsigned width, unsigned height, unsigned long background,
                unsigned long marker, unsigned markerSide)
      : display(platform::x11::OpenDisplay()) {
    if (display == nullptr) return;
    const Window root = DefaultRootWindow(display);
    window = XCreateSimpleWindow(display, root, x, y, width, height, 0, 0, background);
    const Window corner =
        XCreateSimpleWindow(display, window, 0, 0, markerSide, markerSide, 0, 0, marker);
    XMapWindow(display, corner);
    XMapWindow(display, window);
    XSync(display, False);
  }

  ~X11TestWindow() {
    if (display == nullptr) return;
    Destroy();
    XCloseDisplay(display);
  }

  X11TestWindow(const X11TestWindow&) = delete;
  X11TestWindow& operator=(const X11TestWindow&) = delete;

  bool IsOpen() const { return display != nullptr && window != 0; }
  uint64_t Id() const { return window; }

  void Resize(unsigned width, unsigned height) {
    XResizeWindow(display, window, width, height);
    XSync(display, False);
  }

  // Paints the whole window in another colour (the marker stays).
  void Repaint(unsigned long background) {
    XSetWindowBackground(display, window, background);
    XClearWindow(display, window);
    XSync(display, False);
  }

  void Destroy() {
    if (window == 0) return;
    XDestroyWindow(display, window);
    XSync(display, False);
    window = 0;
  }

 private:
  Display* display;
  Window window = 0;
};

}  // namespace relay_test
