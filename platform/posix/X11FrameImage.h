// A window's pixels read into one image that is kept while the size stays: MIT-SHM shared
// memory where the server has it and can reach ours. An 8 MB frame then costs no allocation,
// page faults or free per read. Elsewhere (no MIT-SHM, a window not wholly on screen) each
// read is an ordinary XGetImage.
#pragma once

#include <X11/Xlib.h>
#include <X11/extensions/XShm.h>

#include <functional>

namespace platform::x11 {

class FrameImage {
 public:
  // `takeError` waits for the server to answer everything sent and returns the first X error
  // since its last call, or 0.
  FrameImage(Display* display, std::function<int()> takeError);
  ~FrameImage();
  FrameImage(const FrameImage&) = delete;
  FrameImage& operator=(const FrameImage&) = delete;

  // Reads the window's top-left `width` x `height` pixels of the given visual and depth; the
  // image, valid until the next call, or null when the read failed.
  XImage* Read(Window window, Visual* visual, int depth, unsigned width, unsigned height);
  // Frees the image (before the connection closes).
  void Release();

 private:
  bool CreateShared(Visual* visual, int depth, unsigned width, unsigned height);

  Display* display;
  std::function<int()> takeError;
  XImage* image = nullptr;  // the shared image
  XImage* plain = nullptr;  // the last ordinary read's
  XShmSegmentInfo segment{};
  bool shared = false;
  bool sharedReads = false;  // the shared read works for this window (until the size changes)
  bool sharedUsable = true;  // false once the server could not attach our memory
};

}  // namespace platform::x11
