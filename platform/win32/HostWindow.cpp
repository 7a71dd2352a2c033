// The desktop on win32: the foreground window's process image, asynchronous key state and
// window validity.
#include "platform/HostWindow.h"

#include <windows.h>

#include <string>

#include "platform/win32/WideString.h"

namespace platform {

namespace {

// Longest path QueryFullProcessImageNameW can give, in UTF-16 units.
constexpr DWORD kMaxImagePath = 32768;

}  // namespace

std::string ForegroundProcessImagePath() {
  HWND window = GetForegroundWindow();
  if (window == nullptr) {
    return "";
  }
  DWORD processId = 0;
  GetWindowThreadProcessId(window, &processId);
  if (processId == 0) {
    return "";
  }
  HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId);
  if (process == nullptr) {
    return "";
  }
  std::wstring path(kMaxImagePath, L'\0');
  DWORD length = kMaxImagePath;
  const BOOL queried = QueryFullProcessImageNameW(process, 0, path.data(), &length);
  CloseHandle(process);
  if (!queried) {
    return "";
  }
  return Utf8FromWide(path.data(), length);
}

bool IsVirtualKeyDown(int virtualKey) {
  return (GetAsyncKeyState(virtualKey) & 0x8000) != 0;
}

bool WindowExists(uint64_t windowHandle) {
  return IsWindow(reinterpret_cast<HWND>(static_cast<uintptr_t>(windowHandle))) != FALSE;
}

}  // namespace platform
