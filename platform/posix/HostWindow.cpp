// The desktop on posix, through X11: the focus window's client process, the keyboard map
// and window attributes. Without a display nothing is in front and no key is down.
#include "platform/HostWindow.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/posix/X11Display.h"
#include "platform/posix/X11WindowClient.h"

namespace platform {

namespace {

// Parent links followed from the focus window before giving up on _NET_WM_PID.
constexpr int kMaxWindowDepth = 64;
// Longest image path read, as on win32.
constexpr size_t kMaxImagePath = 32768;

bool IsRootWindow(Display* display, Window window) {
  for (int screen = 0; screen < ScreenCount(display); ++screen) {
    if (window == RootWindow(display, screen)) {
      return true;
    }
  }
  return false;
}

pid_t NetWmPid(Display* display, Window window, Atom netWmPid) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long remaining = 0;
  unsigned char* value = nullptr;
  pid_t pid = 0;
  if (XGetWindowProperty(display, window, netWmPid, 0, 1, False, XA_CARDINAL, &type, &format,
                         &count, &remaining, &value) == Success &&
      type == XA_CARDINAL && format == 32 && count == 1) {
    // Format-32 properties arrive as longs.
    pid = static_cast<pid_t>(*reinterpret_cast<const unsigned long*>(value));
  }
  if (value != nullptr) {
    XFree(value);
  }
  return pid;
}

// _NET_WM_PID of the window or its nearest ancestor below the root that has one.
pid_t PidFromWindowProperty(Display* display, Window window) {
  const Atom netWmPid = XInternAtom(display, "_NET_WM_PID", True);
  if (netWmPid == None) {
    return 0;
  }
  for (int depth = 0; depth < kMaxWindowDepth && window != None; ++depth) {
    const pid_t pid = NetWmPid(display, window, netWmPid);
    if (pid > 0) {
      return pid;
    }
    Window root = None;
    Window parent = None;
    Window* children = nullptr;
    unsigned int childCount = 0;
    if (XQueryTree(display, window, &root, &parent, &children, &childCount) == 0) {
      return 0;
    }
    if (children != nullptr) {
      XFree(children);
    }
    if (parent == root) {
      return 0;
    }
    window = parent;
  }
  return 0;
}

std::string ProcessImagePath(pid_t pid) {
  const std::string link = "/proc/" + std::to_string(pid) + "/exe";
  std::string path(kMaxImagePath, '\0');
  const ssize_t length = readlink(link.c_str(), path.data(), path.size());
  if (length <= 0 || static_cast<size_t>(length) >= path.size()) {
    return "";
  }
  path.resize(static_cast<size_t>(length));
  return path;
}

KeySym KeySymOfVirtualKey(int virtualKey) {
  switch (virtualKey) {
    case 0x21:
      return XK_Prior;
    case 0x22:
      return XK_Next;
    case 0x25:
      return XK_Left;
    case 0x27:
      return XK_Right;
    default:
      return NoSymbol;
  }
}

// The parent of process `pid`, from /proc/<pid>/stat (after the name's ")": state, parent).
pid_t ParentOf(pid_t pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
  const std::string stat((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  const size_t close = stat.rfind(')');
  if (close == std::string::npos || close + 4 >= stat.size()) return 0;
  return static_cast<pid_t>(std::strtol(stat.c_str() + close + 4, nullptr, 10));
}

std::string WindowName(Display* display, Window window) {
  char* name = nullptr;
  if (XFetchName(display, window, &name) == 0 || name == nullptr) return "";
  std::string text = name;
  XFree(name);
  return text;
}

// The viewable window titled `title` of `pid` or of a child of it, among the root's children
// and theirs (a window manager puts a frame around each top-level window); 0 when none.
Window FindOwnedWindow(Display* display, Window parent, int depth, pid_t pid,
                       const std::string& title) {
  Window root = None;
  Window parentOfParent = None;
  Window* children = nullptr;
  unsigned int childCount = 0;
  if (XQueryTree(display, parent, &root, &parentOfParent, &children, &childCount) == 0) return 0;
  const Atom netWmPid = XInternAtom(display, "_NET_WM_PID", True);
  Window found = 0;
  for (unsigned int index = 0; index < childCount && found == 0; ++index) {
    const Window window = children[index];
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display, window, &attributes) == 0 ||
        attributes.map_state != IsViewable) {
      continue;
    }
    const pid_t owner = netWmPid != None ? NetWmPid(display, window, netWmPid) : 0;
    if (owner > 0 && (owner == pid || ParentOf(owner) == pid) &&
        WindowName(display, window) == title) {
      found = window;
    } else if (depth > 1) {
      found = FindOwnedWindow(display, window, depth - 1, pid, title);
    }
  }
  if (children != nullptr) XFree(children);
  return found;
}

}  // namespace

std::string ForegroundProcessImagePath() {
  pid_t pid = 0;
  {
    x11::DisplayLock lock;
    Display* display = lock.display();
    if (display == nullptr) {
      return "";
    }
    Window focus = None;
    int revertTo = 0;
    XGetInputFocus(display, &focus, &revertTo);
    // A root window in focus means no application window is: the server owns the root.
    if (focus == None || focus == PointerRoot || IsRootWindow(display, focus)) {
      return "";
    }
    pid = PidFromWindowProperty(display, focus);
    if (pid == 0) {
      pid = x11::ClientProcessOfWindow(display, focus);
    }
  }
  return pid > 0 ? ProcessImagePath(pid) : "";
}

bool IsVirtualKeyDown(int virtualKey) {
  const KeySym keySym = KeySymOfVirtualKey(virtualKey);
  if (keySym == NoSymbol) {
    return false;
  }
  x11::DisplayLock lock;
  Display* display = lock.display();
  if (display == nullptr) {
    return false;
  }
  const KeyCode keyCode = XKeysymToKeycode(display, keySym);
  if (keyCode == 0) {
    return false;
  }
  char keys[32] = {};
  XQueryKeymap(display, keys);
  return (static_cast<unsigned char>(keys[keyCode / 8]) >> (keyCode % 8)) & 1;
}

bool WindowExists(uint64_t windowHandle) {
  // Window ids are 32-bit on the wire; a wider value would be cut to some other window.
  if (windowHandle == 0 || windowHandle > 0xFFFFFFFFu) {
    return false;
  }
  x11::DisplayLock lock;
  Display* display = lock.display();
  if (display == nullptr) {
    return false;
  }
  XWindowAttributes attributes;
  return XGetWindowAttributes(display, static_cast<Window>(windowHandle), &attributes) != 0;
}

bool BringWindowToFront(uint32_t processId, const std::string& title) {
  x11::DisplayLock lock;
  Display* display = lock.display();
  if (display == nullptr || processId == 0) {
    return false;
  }
  const Window window =
      FindOwnedWindow(display, DefaultRootWindow(display), 2, static_cast<pid_t>(processId), title);
  if (window == 0) {
    return false;
  }
  XRaiseWindow(display, window);
  XSetInputFocus(display, window, RevertToParent, CurrentTime);
  XFlush(display);
  return true;
}

}  // namespace platform
