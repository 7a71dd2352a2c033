// The registry lock on posix: a robust, process-shared pthread mutex in the registry's
// lockStorage. `lockState` says who sets it up: 0 never, kSettingUp | pid while that process
// initialises it (taken over when that process died), kReady once it can be used.
#include "spout/transport/RegistryLock.h"

#include <errno.h>
#include <pthread.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "spout/transport/ProcessIdentity.h"

namespace spout {
namespace {

static_assert(sizeof(pthread_mutex_t) <= sizeof(RegistryData::lockStorage));

constexpr uint64_t kSettingUp = 1ull << 32;
constexpr uint64_t kReady = 2ull << 32;
constexpr uint64_t kStateMask = ~0ull << 32;
constexpr auto kSetUpWait = std::chrono::seconds(2);
constexpr time_t kAcquireWaitSeconds = 2;

bool InitialiseMutex(pthread_mutex_t* mutex) {
  pthread_mutexattr_t attributes;
  if (pthread_mutexattr_init(&attributes) != 0) return false;
  const bool ready = pthread_mutexattr_setpshared(&attributes, PTHREAD_PROCESS_SHARED) == 0 &&
                     pthread_mutexattr_setrobust(&attributes, PTHREAD_MUTEX_ROBUST) == 0 &&
                     pthread_mutex_init(mutex, &attributes) == 0;
  pthread_mutexattr_destroy(&attributes);
  return ready;
}

}  // namespace

RegistryLock RegistryLock::Bind(RegistryData& registry) {
  auto* mutex = reinterpret_cast<pthread_mutex_t*>(registry.lockStorage);
  const uint64_t mine = kSettingUp | static_cast<uint32_t>(getpid());
  const auto deadline = std::chrono::steady_clock::now() + kSetUpWait;
  while (std::chrono::steady_clock::now() < deadline) {
    uint64_t state = registry.lockState.load(std::memory_order_acquire);
    if (state == kReady) return RegistryLock(mutex);
    const bool abandoned =
        (state & kStateMask) == kSettingUp && !IsProcessAlive({static_cast<uint32_t>(state), 0});
    if (state != 0 && !abandoned && (state & kStateMask) != kSettingUp) {
      return RegistryLock();  // not a state this code writes: a foreign object
    }
    if ((state == 0 || abandoned) &&
        registry.lockState.compare_exchange_strong(state, mine, std::memory_order_acq_rel)) {
      if (!InitialiseMutex(mutex)) {
        registry.lockState.store(0, std::memory_order_release);
        return RegistryLock();
      }
      registry.lockState.store(kReady, std::memory_order_release);
      return RegistryLock(mutex);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return RegistryLock();
}

bool RegistryLock::Acquire() {
  if (handle == nullptr) return false;
  auto* mutex = static_cast<pthread_mutex_t*>(handle);
  timespec deadline{};
  clock_gettime(CLOCK_REALTIME, &deadline);
  deadline.tv_sec += kAcquireWaitSeconds;
  const int result = pthread_mutex_timedlock(mutex, &deadline);
  if (result == 0) return true;
  // The holder died inside its update: the slots are re-checked by every holder anyway.
  if (result == EOWNERDEAD) return pthread_mutex_consistent(mutex) == 0;
  return false;
}

void RegistryLock::Release() {
  if (handle != nullptr) pthread_mutex_unlock(static_cast<pthread_mutex_t*>(handle));
}

void RegistryLock::Close() {
  handle = nullptr;
}

}  // namespace spout
