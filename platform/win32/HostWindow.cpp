// The desktop on win32: the foreground window's process image, asynchronous key state,
// window validity, and another process's window brought to the front (allowed while the
// caller is the foreground process, as the host is when its operator presses a button).
#include "platform/HostWindow.h"

#include <windows.h>

#include <mutex>
#include <string>

#include "platform/win32/WideString.h"

namespace platform {

namespace {

// Longest path QueryFullProcessImageNameW can give, in UTF-16 units.
constexpr DWORD kMaxImagePath = 32768;

// Kept for the process's life: the query runs once per frame while the remote is on, so its
// 64 KB buffer is not built on every call.
std::mutex imagePathMutex;
wchar_t imagePath[kMaxImagePath];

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
  std::lock_guard<std::mutex> lock(imagePathMutex);
  DWORD length = kMaxImagePath;
  const BOOL queried = QueryFullProcessImageNameW(process, 0, imagePath, &length);
  CloseHandle(process);
  if (!queried) {
    return "";
  }
  return Utf8FromWide(imagePath, length);
}

bool IsVirtualKeyDown(int virtualKey) {
  return (GetAsyncKeyState(virtualKey) & 0x8000) != 0;
}

bool WindowExists(uint64_t windowHandle) {
  return IsWindow(reinterpret_cast<HWND>(static_cast<uintptr_t>(windowHandle))) != FALSE;
}

bool BringWindowToFront(uint32_t processId, const std::string& title) {
  struct Search {
    DWORD processId;
    std::wstring title;
    HWND found;
  } search{processId, WideFromUtf8(title), nullptr};
  EnumWindows(
      [](HWND window, LPARAM data) -> BOOL {
        Search& search = *reinterpret_cast<Search*>(data);
        DWORD owner = 0;
        GetWindowThreadProcessId(window, &owner);
        if (owner != search.processId || !IsWindowVisible(window)) return TRUE;
        // Another process's caption is read without a message to it.
        wchar_t text[256];
        const int length = GetWindowTextW(window, text, 256);
        if (length <= 0 || search.title != std::wstring(text, static_cast<size_t>(length))) {
          return TRUE;
        }
        search.found = window;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&search));
  if (search.found == nullptr) return false;
  if (IsIconic(search.found)) ShowWindow(search.found, SW_RESTORE);
  SetForegroundWindow(search.found);
  return true;
}

}  // namespace platform
