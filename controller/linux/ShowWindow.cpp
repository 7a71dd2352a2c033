#include "controller/linux/ShowWindow.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include "platform/posix/X11Connect.h"
#include "platform/posix/X11WindowClient.h"

namespace show_controller {
namespace {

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
  netWmName = XInternAtom(display, "_NET_WM_NAME", False);
  utf8String = XInternAtom(display, "UTF8_STRING", False);
}

ShowDisplay::~ShowDisplay() {
  if (display != nullptr) XCloseDisplay(display);
}

bool ShowDisplay::OwnedByGroup(Window window, pid_t group) {
  const pid_t pid = platform::x11::ClientProcessOfWindow(display, window);
  return pid > 0 && getpgid(pid) == group;
}

std::string ShowDisplay::Title(Window window) {
  // The EWMH name is UTF-8; the old WM_NAME is Latin-1 at best, so it is only the fallback.
  Atom type = 0;
  int format = 0;
  unsigned long count = 0;
  unsigned long remaining = 0;
  unsigned char* data = nullptr;
  std::string title;
  if (XGetWindowProperty(display, window, netWmName, 0, 4096, False, utf8String, &type, &format,
                         &count, &remaining, &data) == Success &&
      data != nullptr && type == utf8String && format == 8) {
    title.assign(reinterpret_cast<const char*>(data), count);
  }
  if (data != nullptr) XFree(data);
  if (!title.empty()) return title;
  XTextProperty text{};
  if (XGetWMName(display, window, &text) && text.value != nullptr) {
    char** list = nullptr;
    int listCount = 0;
    if (Xutf8TextPropertyToTextList(display, &text, &list, &listCount) >= Success &&
        list != nullptr) {
      if (listCount > 0) title = list[0];
      XFreeStringList(list);
    }
    XFree(text.value);
  }
  return title;
}

Window ShowDisplay::FindShowWindow(pid_t group, std::string* title) {
  Window show = 0;
  Window root = 0;
  Window parent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) {
    return 0;
  }
  const int screenWidth = DisplayWidth(display, DefaultScreen(display));
  const int screenHeight = DisplayHeight(display, DefaultScreen(display));
  for (unsigned int index = 0; index < count && show == 0; ++index) {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, children[index], &attributes)) continue;
    if (attributes.map_state != IsViewable || !attributes.override_redirect) continue;
    const bool large = attributes.width >= screenWidth / kMinimumShowFraction &&
                       attributes.height >= screenHeight / kMinimumShowFraction;
    if (large && OwnedByGroup(children[index], group)) show = children[index];
  }
  if (children != nullptr) XFree(children);
  if (show != 0) *title = Title(show);
  return show;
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

void ShowDisplay::ReturnFocusFrom(Window show, Window* owner) {
  Window focused = None;
  int revert = 0;
  XGetInputFocus(display, &focused, &revert);
  const Window root = DefaultRootWindow(display);
  // The focus may be on a child of the show window: walk up to the top level.
  Window top = focused;
  while (top != None && top != PointerRoot && top != root && top != show) {
    Window rootReturned = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, top, &rootReturned, &parent, &children, &count)) return;
    if (children != nullptr) XFree(children);
    top = parent;
  }
  if (top != show) {
    *owner = focused;
    return;
  }
  const bool window = *owner != None && *owner != PointerRoot;
  XSetInputFocus(display, window ? *owner : None, RevertToNone, CurrentTime);
  XFlush(display);
}

}  // namespace show_controller
