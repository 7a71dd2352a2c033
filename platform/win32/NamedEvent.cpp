// Named events on Windows: CreateEventW and OpenEventW in the session's namespace.
#include "platform/NamedEvent.h"

#include <windows.h>

#include "platform/win32/WideString.h"

namespace platform {

std::string NamedEventObjectName(const std::string& name) {
  return name;
}

NamedEvent NamedEvent::Create(const std::string& name, bool manualReset) {
  NamedEvent event;
  event.handle =
      CreateEventW(nullptr, manualReset ? TRUE : FALSE, FALSE, WideFromUtf8(name).c_str());
  return event;
}

NamedEvent NamedEvent::Open(const std::string& name) {
  NamedEvent event;
  event.handle = OpenEventW(SYNCHRONIZE | EVENT_MODIFY_STATE, FALSE, WideFromUtf8(name).c_str());
  return event;
}

bool NamedEvent::Set() {
  return handle != nullptr && SetEvent(handle);
}

bool NamedEvent::Reset() {
  return handle != nullptr && ResetEvent(handle);
}

WaitResult NamedEvent::Wait(uint32_t timeoutMilliseconds) {
  if (handle == nullptr) return WaitResult::Failed;
  switch (WaitForSingleObject(handle, timeoutMilliseconds)) {
    case WAIT_OBJECT_0:
      return WaitResult::Signalled;
    case WAIT_TIMEOUT:
      return WaitResult::TimedOut;
    default:
      return WaitResult::Failed;
  }
}

void NamedEvent::Close() {
  if (handle != nullptr) CloseHandle(handle);
  handle = nullptr;
}

}  // namespace platform
