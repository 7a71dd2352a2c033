// The test controller's slide show window on X11: a mapped top-level window that shows one
// slide picture. The server paints it alone (window backgrounds: the slide's colour, a band
// window and a block window for the top-row marker), so no event loop has to run and every
// capture of the window sees the whole slide.
#pragma once

#include <X11/Xlib.h>

#include <cstdint>

#include "controller/test/SlidePicture.h"
#include "platform/posix/X11Connect.h"

namespace test_controller {

class X11SlideShowWindow {
 public:
  X11SlideShowWindow(unsigned int width, unsigned int height, int slide)
      : display(platform::x11::OpenDisplay()) {
    if (display == nullptr) return;
    window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, width, height, 0, 0,
                                 Pixel(slide_picture::SlideColour(slide)));
    XStoreName(display, window, "Slide Show");
    const Window band =
        XCreateSimpleWindow(display, window, 0, 0, width, slide_picture::BandRows(height), 0, 0,
                            Pixel(slide_picture::kBand));
    XCreateSimpleWindow(display, band, 0, 0, slide_picture::BlockColumns(width),
                        slide_picture::BandRows(height), 0, 0, Pixel(slide_picture::kBlock));
    XMapSubwindows(display, band);
    XMapSubwindows(display, window);
    XMapWindow(display, window);
    // Without a window manager the map is done once the server has answered.
    XSync(display, False);
  }
  ~X11SlideShowWindow() {
    if (display == nullptr) return;
    Destroy();
    XCloseDisplay(display);
  }
  X11SlideShowWindow(const X11SlideShowWindow&) = delete;
  X11SlideShowWindow& operator=(const X11SlideShowWindow&) = delete;

  bool IsOpen() const { return display != nullptr && window != 0; }
  uint64_t Id() const { return window; }

  void Show(int slide) {
    if (!IsOpen()) return;
    XSetWindowBackground(display, window, Pixel(slide_picture::SlideColour(slide)));
    XClearWindow(display, window);
    XSync(display, False);
  }

  void Destroy() {
    if (!IsOpen()) return;
    XDestroyWindow(display, window);
    XSync(display, False);
    window = 0;
  }

 private:
  // The default 24-bit TrueColor visual (0xRRGGBB), the one the relay reads.
  static unsigned long Pixel(slide_picture::Colour colour) {
    return (static_cast<unsigned long>(colour.red) << 16) |
           (static_cast<unsigned long>(colour.green) << 8) | colour.blue;
  }

  Display* display;
  Window window = 0;
};

}  // namespace test_controller
