// The writers' lock over the registry: a word of our own inside the registry, never a system
// mutex, so no byte pattern another process leaves in it can crash us. 0 means free; a holder
// writes its process id in the low half and a digest of its process's start time in the high
// half, so that the value names one process, not an id. A value whose process has ended, or
// whose id another process (this one too) has now, is taken over at once; a live holder (a
// stopped one too) is waited for only up to the caller's bound, after which the call is
// refused. Readers of the registry never take it.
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
  uint64_t held = 0;  // our value while we hold it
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
