// The desktop the plug-ins live on: the foreground window's process, global key state by
// Windows virtual-key code, whether a window still exists, and bringing another process's
// window to the front.
// win32: GetForegroundWindow/QueryFullProcessImageNameW, GetAsyncKeyState, IsWindow,
// EnumWindows/SetForegroundWindow.
// posix: X11 when a display is there (focus window's _NET_WM_PID or XRes, /proc/PID/exe,
// XQueryKeymap, XRaiseWindow/XSetInputFocus); without a display nothing is in front, no key is
// down, no window exists.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

// Full image path (UTF-8) of the process that owns the foreground window; "" when any
// step fails.
std::string ForegroundProcessImagePath();

// True while the key is down (most significant bit of the asynchronous state).
bool IsVirtualKeyDown(int virtualKey);

// True while the window with this handle (HWND value / X11 window id) exists.
bool WindowExists(uint64_t windowHandle);

// Brings the visible top-level window titled exactly `title` (UTF-8) that belongs to process
// `processId`, or to a child of it (posix: a dialog program it started), to the front; false
// when there is none. Asks nothing of that process, so it cannot wait on it.
bool BringWindowToFront(uint32_t processId, const std::string& title);

}  // namespace platform
