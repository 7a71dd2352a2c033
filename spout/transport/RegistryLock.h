// The writers' lock over the registry: a word of our own inside the registry, never a system
// mutex, so no byte pattern another process leaves in it can crash us. 0 means free and
// kHeld | pid names the holder. A holder whose process has ended, and any value this code
// does not write, are taken over; a live holder (a stopped one too) is waited for only up to
// the caller's bound, after which the call is refused. Readers of the registry never take it.
#pragma once

#include <chrono>
#include <cstdint>

#include "spout/transport/SharedLayout.h"

namespace spout {

class RegistryLock {
 public:
  explicit RegistryLock(RegistryData& registry) : word(registry.lockWord) {}
  RegistryLock(const RegistryLock&) = delete;
  RegistryLock& operator=(const RegistryLock&) = delete;

  // True once held; a live holder is waited for at most `wait` (zero: one look, no wait).
  bool Acquire(std::chrono::milliseconds wait);
  void Release();

 private:
  std::atomic<uint64_t>& word;
};

// Holds the lock for one scope.
class RegistryLockGuard {
 public:
  RegistryLockGuard(RegistryLock& lock, std::chrono::milliseconds wait)
      : lock(lock), held(lock.Acquire(wait)) {}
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
