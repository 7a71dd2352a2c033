// The desktop as the operator leaves it for the host: a window of this program in front, and
// remote keys pressed and released. X11 with XTest on Linux (the window's owner is found from
// the server's record of the client), the system's input on Windows.
#pragma once

#include <string>

#include "platform/HostWindow.h"
#include "tests/support/SlidraTestSupport.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include "platform/posix/X11Connect.h"
#endif

namespace slidra_test {

#ifdef _WIN32

class HostDesktop {
 public:
  HostDesktop() {
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"SlidraTestHostWindow";
    RegisterClassW(&windowClass);
    window = CreateWindowExW(0, windowClass.lpszClassName, L"Slidra test host",
                             WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 100, nullptr, nullptr,
                             windowClass.hInstance, nullptr);
  }
  ~HostDesktop() {
    if (window != nullptr) DestroyWindow(window);
  }
  HostDesktop(const HostDesktop&) = delete;
  HostDesktop& operator=(const HostDesktop&) = delete;

  bool BringToFront() {
    if (window == nullptr) return false;
    return Eventually([&] {
      Pump();
      SetForegroundWindow(window);
      return GetForegroundWindow() == window;
    });
  }
  // Presses or releases the key (a Windows virtual-key code) and waits until it shows.
  bool SetKey(int virtualKey, bool down) {
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = static_cast<WORD>(virtualKey);
    input.ki.dwFlags = KEYEVENTF_EXTENDEDKEY | (down ? 0 : KEYEVENTF_KEYUP);
    if (SendInput(1, &input, sizeof input) != 1) return false;
    return Eventually([&] {
      Pump();
      return platform::IsVirtualKeyDown(virtualKey) == down;
    });
  }

 private:
  static void Pump() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
  }

  HWND window = nullptr;
};

#else

class HostDesktop {
 public:
  HostDesktop() : display(platform::x11::OpenDisplay()) {
    if (display == nullptr) return;
    window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 200, 100, 0, 0, 0);
    const unsigned long pid = platform::CurrentProcessId();
    XChangeProperty(display, window, XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(&pid), 1);
    XSelectInput(display, window, StructureNotifyMask);
    XMapWindow(display, window);
    // Focus needs a viewable window.
    mapped = Eventually([&] {
      XEvent event;
      return XCheckWindowEvent(display, window, StructureNotifyMask, &event) &&
             event.type == MapNotify;
    });
  }
  ~HostDesktop() {
    if (display == nullptr) return;
    if (window != 0) XDestroyWindow(display, window);
    XCloseDisplay(display);
  }
  HostDesktop(const HostDesktop&) = delete;
  HostDesktop& operator=(const HostDesktop&) = delete;

  bool BringToFront() {
    if (display == nullptr || !mapped) return false;
    XSetInputFocus(display, window, RevertToPointerRoot, CurrentTime);
    XSync(display, False);
    const std::string self = platform::ExecutableFile();
    return Eventually([&] { return platform::ForegroundProcessImagePath() == self; });
  }
  bool SetKey(int virtualKey, bool down) {
    if (display == nullptr) return false;
    const KeySym keySym = virtualKey == 0x22   ? XK_Next
                          : virtualKey == 0x21 ? XK_Prior
                          : virtualKey == 0x25 ? XK_Left
                                               : XK_Right;
    XTestFakeKeyEvent(display, XKeysymToKeycode(display, keySym), down ? True : False, CurrentTime);
    XSync(display, False);
    return Eventually([&] { return platform::IsVirtualKeyDown(virtualKey) == down; });
  }

 private:
  Display* display = nullptr;
  Window window = 0;
  bool mapped = false;
};

#endif

}  // namespace slidra_test
