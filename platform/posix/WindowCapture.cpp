// Window capture on X11 for the window id given as handle: the Composite extension keeps the
// whole window readable (off-screen and covered parts too), it is read into one kept image
// (MIT-SHM where possible), and the window's ConfigureNotify events give the content size.
// A frame is offered only after the window's picture changed (Damage events), at most once
// per tick of a 60 Hz refresh clock, as a compositor delivers them: the ticks keep their own
// pace, whenever the previous frame was taken.
#include "platform/WindowCapture.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xcomposite.h>
#include <X11/extensions/Xdamage.h>

#include <atomic>
#include <chrono>

#include "platform/posix/X11Connect.h"
#include "platform/posix/X11FrameImage.h"

namespace platform {
namespace {

// X protocol errors are reported as this code plus the X error code.
constexpr uint32_t kXErrorCodeBase = 0x80040000u;
// One refresh of a 60 Hz screen.
constexpr std::chrono::nanoseconds kFrameInterval{16'666'667};
constexpr unsigned long kRedMask = 0xFF0000;
constexpr unsigned long kGreenMask = 0x00FF00;
constexpr unsigned long kBlueMask = 0x0000FF;

// The process has one Xlib error handler: errors of the capture's own connection are kept for
// the request that caused them, all others go to the handler that was there before.
std::atomic<Display*> trappedDisplay{nullptr};
std::atomic<int> trappedError{0};
std::atomic<XErrorHandler> previousHandler{nullptr};

int TrapCaptureErrors(Display* display, XErrorEvent* event) {
  if (display == trappedDisplay.load()) {
    int none = 0;
    trappedError.compare_exchange_strong(none, event->error_code);
    return 0;
  }
  const XErrorHandler previous = previousHandler.load();
  return previous != nullptr ? previous(display, event) : 0;
}

// Depth-24 pixels leave the fourth byte undefined; the frame format promises alpha.
void MakeOpaque(CapturedPixels& pixels) {
  for (size_t alpha = 3; alpha < pixels.bytes.size(); alpha += 4) pixels.bytes[alpha] = 0xFF;
}

class X11WindowCapture final : public WindowCapture {
 public:
  X11WindowCapture() = default;
  X11WindowCapture(const X11WindowCapture&) = delete;
  X11WindowCapture& operator=(const X11WindowCapture&) = delete;

  ~X11WindowCapture() override {
    if (display == nullptr) return;
    frameImage.reset();
    XCloseDisplay(display);
    trappedDisplay.store(nullptr);
    const XErrorHandler current = XSetErrorHandler(previousHandler.load());
    if (current != TrapCaptureErrors) XSetErrorHandler(current);
  }

  bool IsSupported() override {
    if (!Connect()) return false;
    int eventBase = 0;
    int errorBase = 0;
    int major = 0;
    int minor = 2;
    // 0.2 brought the redirection of single windows with named pixmaps.
    return XCompositeQueryExtension(display, &eventBase, &errorBase) &&
           XCompositeQueryVersion(display, &major, &minor) && (major > 0 || minor >= 2) &&
           XDamageQueryExtension(display, &damageEventBase, &damageErrorBase);
  }

  uint32_t CreateDevice() override { return 0; }

  CaptureSize OpenWindow(uint64_t windowHandle) override {
    if (!Connect()) throw CaptureCallError(kXErrorCodeBase, "The X display cannot be opened.");
    if (windowHandle == 0 || windowHandle > 0xFFFFFFFFu) {
      throw CaptureCallError(kXErrorCodeBase + BadWindow, ErrorText(BadWindow));
    }
    window = static_cast<Window>(windowHandle);
    XSelectInput(display, window, StructureNotifyMask);
    XWindowAttributes attributes{};
    const Status read = XGetWindowAttributes(display, window, &attributes);
    RaiseOnError();
    if (read == 0) throw CaptureCallError(kXErrorCodeBase + BadWindow, ErrorText(BadWindow));
    opaqueDepth = attributes.depth != 32;
    visual = attributes.visual;
    depth = attributes.depth;
    windowSize = CaptureSize{attributes.width, attributes.height};
    captureSize = windowSize;
    return captureSize;
  }

  void Start() override {
    XCompositeRedirectWindow(display, window, CompositeRedirectAutomatic);
    RaiseOnError();
    redirected = true;
    // One event each time the picture turns from unchanged to changed; the first frame is
    // offered at once.
    damage = XDamageCreate(display, window, XDamageReportNonEmpty);
    RaiseOnError();
    changed = true;
    refreshStart = std::chrono::steady_clock::now();
  }

  bool TakeFrame() override {
    ReadEvents();
    const int64_t tick = (std::chrono::steady_clock::now() - refreshStart) / kFrameInterval;
    if (windowGone || !changed || tick == lastTick) return false;
    lastTick = tick;
    // What changes from here on, while the frame is read, makes the next frame.
    changed = false;
    XDamageSubtract(display, damage, None, None);
    frameSize = windowSize;
    return true;
  }

  CaptureSize FrameContentSize() override { return frameSize; }

  CaptureSize Size() const override { return captureSize; }

  // The frame at the old size went unread: the picture at the new size is offered next.
  void Resize(CaptureSize size) override {
    captureSize = size;
    changed = true;
  }

  bool ReadFrame(CapturedPixels& pixels) override {
    if (frameSize.width <= 0 || frameSize.height <= 0) return false;
    const auto width = static_cast<unsigned>(frameSize.width);
    const auto height = static_cast<unsigned>(frameSize.height);
    if (!frameImage) {
      frameImage = std::make_unique<x11::FrameImage>(display, [this] { return TakeError(); });
    }
    // A window that went away or was unmapped since the frame was taken yields no pixels.
    const XImage* image = frameImage->Read(window, visual, depth, width, height);
    if (image == nullptr) return false;
    const bool bgra = image->bits_per_pixel == 32 && image->byte_order == LSBFirst &&
                      image->red_mask == kRedMask && image->green_mask == kGreenMask &&
                      image->blue_mask == kBlueMask;
    if (bgra) {
      pixels.width = width;
      pixels.height = height;
      pixels.bytes.resize(static_cast<size_t>(width) * height * 4);
      CopyRowsTightly(reinterpret_cast<const uint8_t*>(image->data),
                      static_cast<size_t>(image->bytes_per_line), width, height,
                      pixels.bytes.data());
      if (opaqueDepth) MakeOpaque(pixels);
    }
    return bgra;
  }

  // The picture is read at once all the same: the server may repaint the window before the
  // picture is asked for.
  bool KeepFrame() override {
    keptValid = ReadFrame(kept);
    return keptValid;
  }

  bool ReadKeptFrame(CapturedPixels& pixels) override {
    if (!keptValid) return false;
    pixels.width = kept.width;
    pixels.height = kept.height;
    pixels.bytes.assign(kept.bytes.begin(), kept.bytes.end());
    return true;
  }

  void CloseFrame() override {}

  void Stop() override {
    if (!redirected) return;
    redirected = false;
    if (damage != 0) XDamageDestroy(display, damage);
    damage = 0;
    XCompositeUnredirectWindow(display, window, CompositeRedirectAutomatic);
    XSelectInput(display, window, NoEventMask);
    // The window may be gone already: the server dropped its redirection and its damage
    // record with it.
    const int error = TakeError();
    if (error != 0 && error != BadWindow && error != damageErrorBase + BadDamage) {
      throw CaptureCallError(kXErrorCodeBase + static_cast<uint32_t>(error), ErrorText(error));
    }
  }

 private:
  bool Connect() {
    if (display != nullptr) return true;
    XInitThreads();
    display = x11::OpenDisplay();
    if (display == nullptr) return false;
    trappedDisplay.store(display);
    trappedError.store(0);
    const XErrorHandler previous = XSetErrorHandler(TrapCaptureErrors);
    if (previous != TrapCaptureErrors) previousHandler.store(previous);
    return true;
  }

  // Waits for the server to answer everything sent so far; the first error since the last
  // call, or 0.
  int TakeError() {
    XSync(display, False);
    return trappedError.exchange(0);
  }

  void RaiseOnError() {
    const int error = TakeError();
    if (error != 0) {
      throw CaptureCallError(kXErrorCodeBase + static_cast<uint32_t>(error), ErrorText(error));
    }
  }

  std::string ErrorText(int error) {
    char text[256] = {};
    XGetErrorText(display, error, text, sizeof(text));
    return text;
  }

  void ReadEvents() {
    while (XPending(display) > 0) {
      XEvent event;
      XNextEvent(display, &event);
      if (event.type == damageEventBase + XDamageNotify) {
        changed = true;
      } else if (event.type == ConfigureNotify && event.xconfigure.window == window) {
        windowSize = CaptureSize{event.xconfigure.width, event.xconfigure.height};
        changed = true;
      } else if (event.type == DestroyNotify && event.xdestroywindow.window == window) {
        windowGone = true;
      }
    }
  }

  Display* display = nullptr;
  Window window = 0;
  Visual* visual = nullptr;
  int depth = 0;
  std::unique_ptr<x11::FrameImage> frameImage;
  CapturedPixels kept;  // the picture kept for a later send
  bool keptValid = false;
  bool opaqueDepth = true;
  bool redirected = false;
  bool windowGone = false;
  int damageEventBase = 0;
  int damageErrorBase = 0;
  Damage damage = 0;
  bool changed = false;  // the picture changed since the last frame was taken
  CaptureSize windowSize;
  CaptureSize captureSize;
  CaptureSize frameSize;
  std::chrono::steady_clock::time_point refreshStart{};
  int64_t lastTick = -1;
};

}  // namespace

std::unique_ptr<WindowCapture> CreateWindowCapture() {
  return std::make_unique<X11WindowCapture>();
}

}  // namespace platform
