// The system's text for a Windows error code, as the win32 layer reports failures: "error N"
// and the message, without its line end or final full stop.
#pragma once

#include <windows.h>

#include <string>

#include "platform/win32/WideString.h"

namespace platform {

inline std::string SystemMessage(DWORD code) {
  wchar_t* text = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string message = "error " + std::to_string(code);
  if (length > 0 && text != nullptr) {
    std::string reason = Utf8FromWide(text, length);
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' ||
                               reason.back() == ' ' || reason.back() == '.')) {
      reason.pop_back();
    }
    message += ": " + reason;
  }
  if (text != nullptr) LocalFree(text);
  return message;
}

}  // namespace platform
