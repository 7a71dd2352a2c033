// The registry lock on win32: one named mutex in the session's local namespace.
#include "spout/transport/RegistryLock.h"

#include <windows.h>


#include "platform/SharedMemory.h"
#include "platform/win32/WideString.h"

namespace spout {
namespace {

constexpr DWORD kAcquireWaitMilliseconds = 2000;

// A mutex may not share its name with the registry's file mapping: both live in one namespace.
const char* LockObjectName() {
  return "spout.registry.lock.2";
}

}  // namespace

RegistryLock RegistryLock::Bind(RegistryData&) {
  const std::wstring name = platform::WideFromUtf8(platform::SafeObjectName(LockObjectName()));
  return RegistryLock(CreateMutexW(nullptr, FALSE, name.c_str()));
}

bool RegistryLock::Acquire() {
  if (handle == nullptr) return false;
  // An abandoned mutex belonged to a process that died holding it; we own it now.
  const DWORD result = WaitForSingleObject(handle, kAcquireWaitMilliseconds);
  return result == WAIT_OBJECT_0 || result == WAIT_ABANDONED;
}

void RegistryLock::Release() {
  if (handle != nullptr) ReleaseMutex(handle);
}

void RegistryLock::Close() {
  if (handle != nullptr) CloseHandle(handle);
  handle = nullptr;
}

}  // namespace spout
