#include "controller/linux/ShowWindow.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <unistd.h>

#include "platform/posix/X11Connect.h"
#include "platform/posix/X11WindowClient.h"

namespace show_controller {
namespace {

// Rows of the show window that tell one picture from another.
constexpr int kPictureRows = 15;
// The show fills its screen; dialogs and the splash are smaller.
constexpr int kMinimumShowFraction = 2;

// The show window can go at any moment (closed by hand, show ended): requests on a window
// that is gone fail, which the callers learn from Exists.
int IgnoreErrors(Display*, XErrorEvent*) {
  return 0;
}

}  // namespace

ShowDisplay::ShowDisplay() : display(platform::x11::OpenDisplay()) {
  if (display == nullptr) return;
  XSetErrorHandler(IgnoreErrors);
  keepAwakeAtom = XInternAtom(display, "_SLIDRA_KEEP_AWAKE", False);
}

ShowDisplay::~ShowDisplay() {
  if (display != nullptr) XCloseDisplay(display);
}

bool ShowDisplay::OwnedByGroup(Window window, pid_t group) {
  const pid_t pid = platform::x11::ClientProcessOfWindow(display, window);
  return pid > 0 && getpgid(pid) == group;
}

ShowDisplay::ImpressWindows ShowDisplay::FindImpressWindows(pid_t group) {
  ImpressWindows found;
  Window root = 0;
  Window parent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) {
    return found;
  }
  const int screenWidth = DisplayWidth(display, DefaultScreen(display));
  const int screenHeight = DisplayHeight(display, DefaultScreen(display));
  for (unsigned int index = 0; index < count && found.show == 0; ++index) {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, children[index], &attributes)) continue;
    if (attributes.map_state != IsViewable || !OwnedByGroup(children[index], group)) continue;
    const bool large = attributes.width >= screenWidth / kMinimumShowFraction &&
                       attributes.height >= screenHeight / kMinimumShowFraction;
    if (!attributes.override_redirect && !large) {
      found.message = children[index];
    } else if (attributes.override_redirect && large) {
      found.show = children[index];
      char* title = nullptr;
      if (XFetchName(display, found.show, &title) && title != nullptr) {
        found.showName = title;
        XFree(title);
      }
    }
  }
  if (children != nullptr) XFree(children);
  return found;
}

bool ShowDisplay::Exists(Window window) {
  XWindowAttributes attributes;
  return XGetWindowAttributes(display, window, &attributes) != 0 &&
         attributes.map_state == IsViewable;
}

void ShowDisplay::KeepAwake(Window window) {
  ++keepAwakeCount;
  XChangeProperty(display, window, keepAwakeAtom, XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&keepAwakeCount), 1);
  XFlush(display);
}

Window ShowDisplay::FocusedWindow() {
  Window focus = 0;
  int revert = 0;
  XGetInputFocus(display, &focus, &revert);
  return focus;
}

void ShowDisplay::GiveFocus(Window window) {
  XSetInputFocus(display, window, RevertToPointerRoot, CurrentTime);
  XSync(display, False);
}

void ShowDisplay::PressKey(Window window, unsigned long keySym) {
  const KeyCode key = XKeysymToKeycode(display, keySym);
  if (key == 0) return;
  XSetInputFocus(display, window, RevertToPointerRoot, CurrentTime);
  XTestFakeKeyEvent(display, key, True, CurrentTime);
  XTestFakeKeyEvent(display, key, False, CurrentTime);
  XSync(display, False);
}

uint64_t ShowDisplay::Picture(Window window) {
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(display, window, &attributes) || attributes.width <= 0 ||
      attributes.height <= 0) {
    return 0;
  }
  // FNV-1a over a few whole rows: any change of slide changes some of them.
  uint64_t hash = 1469598103934665603ull;
  for (int row = 1; row <= kPictureRows; ++row) {
    XImage* image = XGetImage(display, window, 0, attributes.height * row / (kPictureRows + 1),
                              attributes.width, 1, AllPlanes, ZPixmap);
    if (image == nullptr) continue;
    for (int x = 0; x < attributes.width; ++x) {
      hash = (hash ^ XGetPixel(image, x, 0)) * 1099511628211ull;
    }
    XDestroyImage(image);
  }
  return hash;
}

}  // namespace show_controller
