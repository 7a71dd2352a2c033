// The desktop the plug-ins live on: the foreground window's process, global key state by
// Windows virtual-key code, and whether a window still exists.
// win32: GetForegroundWindow/QueryFullProcessImageNameW, GetAsyncKeyState, IsWindow.
// posix: X11 when a display is there (focus window's _NET_WM_PID or XRes, /proc/PID/exe,
// XQueryKeymap); without a display nothing is in front, no key is down, no window exists.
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

}  // namespace platform
