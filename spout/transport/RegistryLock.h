// The cross-process lock that guards the registry's slots. It survives its holder's death:
// posix, a robust process-shared mutex inside the registry (set up once by whichever process
// comes first); win32, a named mutex of the session, whose abandonment counts as a release.
// Waits are bounded so that a broken lock fails the call instead of stopping the caller.
#pragma once

#include "spout/transport/SharedLayout.h"

namespace spout {

class RegistryLock {
 public:
  RegistryLock() = default;
  ~RegistryLock();
  RegistryLock(RegistryLock&& other) noexcept;
  RegistryLock& operator=(RegistryLock&& other) noexcept;
  RegistryLock(const RegistryLock&) = delete;
  RegistryLock& operator=(const RegistryLock&) = delete;

  // The lock of the mapped `registry`; invalid when it cannot be set up.
  static RegistryLock Bind(RegistryData& registry);

  bool IsValid() const { return handle != nullptr; }
  // False when the lock could not be taken within the bounded wait.
  bool Acquire();
  void Release();

 private:
  explicit RegistryLock(void* handle) : handle(handle) {}
  void Close();
  // posix: the mutex inside the mapping (not owned); win32: the mutex handle.
  void* handle = nullptr;
};

// Holds the lock for one scope.
class RegistryLockGuard {
 public:
  explicit RegistryLockGuard(RegistryLock& lock) : lock(lock), held(lock.Acquire()) {}
  ~RegistryLockGuard() {
    if (held) lock.Release();
  }
  RegistryLockGuard(const RegistryLockGuard&) = delete;
  RegistryLockGuard& operator=(const RegistryLockGuard&) = delete;
  bool Held() const { return held; }

 private:
  RegistryLock& lock;
  bool held;
};

}  // namespace spout
