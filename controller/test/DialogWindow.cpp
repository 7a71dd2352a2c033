// win32: a visible top-level window of the system's "STATIC" class, its messages handled while
// it waits. X11: a mapped top-level window with WM_NAME and _NET_WM_PID.
#include "controller/test/DialogWindow.h"

#include <cstdint>
#include <string>

#include "controller/DialogTitle.h"
#include "platform/Process.h"

#ifdef _WIN32
#include <windows.h>

#include "platform/win32/WideString.h"
#else
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include "platform/posix/X11Connect.h"
#endif

namespace test_controller {
namespace {

constexpr uint32_t kPollMilliseconds = 10;

}  // namespace

#ifdef _WIN32
int RunDialog(ShowEvents& events, const Record& record) {
  const std::wstring title = platform::WideFromUtf8(controller::kPresentationDialogTitle);
  HWND window = CreateWindowExW(0, L"STATIC", title.c_str(), WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100,
                                100, 400, 300, nullptr, nullptr, nullptr, nullptr);
  if (window == nullptr) return kExitUnusable;
  record.Line("dialog window=" + std::to_string(reinterpret_cast<uintptr_t>(window)));
  while (events.stop.Wait(kPollMilliseconds) == platform::WaitResult::TimedOut) {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
  }
  DestroyWindow(window);
  record.Line("end stop");
  return kExitStopped;
}
#else
int RunDialog(ShowEvents& events, const Record& record) {
  Display* display = platform::x11::OpenDisplay();
  if (display == nullptr) return kExitUnusable;
  const Window window =
      XCreateSimpleWindow(display, DefaultRootWindow(display), 100, 100, 400, 300, 0, 0, 0);
  XStoreName(display, window, controller::kPresentationDialogTitle);
  const unsigned long pid = platform::CurrentProcessId();
  XChangeProperty(display, window, XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL, 32,
                  PropModeReplace, reinterpret_cast<const unsigned char*>(&pid), 1);
  XMapWindow(display, window);
  XSync(display, False);
  record.Line("dialog window=" + std::to_string(window));
  while (events.stop.Wait(kPollMilliseconds) == platform::WaitResult::TimedOut) {
  }
  XDestroyWindow(display, window);
  XCloseDisplay(display);
  record.Line("end stop");
  return kExitStopped;
}
#endif

}  // namespace test_controller
