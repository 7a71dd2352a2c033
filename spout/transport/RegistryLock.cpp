// The registry's lock word, the same on every system: a compare-and-swap from free to our
// own value, with the holder's process checked while we wait.
#include "spout/transport/RegistryLock.h"

#include <thread>

#include "platform/Process.h"
#include "spout/transport/ProcessIdentity.h"

namespace spout {
namespace {

constexpr uint64_t kHeld = 0x4C4F434Bull << 32;  // "LOCK" over the holder's process id
constexpr uint64_t kTagMask = ~0ull << 32;
// How often a holder's process is looked at while we wait for it.
constexpr auto kHolderCheckInterval = std::chrono::milliseconds(5);

uint64_t OwnValue() {
  return kHeld | platform::CurrentProcessId();
}

uint32_t HolderOf(uint64_t value) {
  return static_cast<uint32_t>(value);
}

// The value names no running process: a holder that died inside its update (the slots are
// re-checked by every holder), or bytes that some other process wrote there. Only the id is
// judged: a holder's start time could not be published together with the word.
bool HolderGone(uint64_t value, uint32_t self) {
  if ((value & kTagMask) != kHeld || HolderOf(value) == 0) return true;
  if (HolderOf(value) == self) return false;  // another thread of this process
  return !IsProcessAlive({HolderOf(value), 0});
}

}  // namespace

bool RegistryLock::Acquire(std::chrono::milliseconds wait) {
  const uint64_t mine = OwnValue();
  const uint32_t self = HolderOf(mine);
  const auto start = std::chrono::steady_clock::now();
  auto nextHolderCheck = start;
  for (;;) {
    uint64_t seen = 0;
    if (word.compare_exchange_strong(seen, mine, std::memory_order_acquire)) return true;
    const auto now = std::chrono::steady_clock::now();
    if (now >= nextHolderCheck) {
      if (HolderGone(seen, self) &&
          word.compare_exchange_strong(seen, mine, std::memory_order_acquire)) {
        return true;
      }
      nextHolderCheck = now + kHolderCheckInterval;
    }
    if (now - start >= wait) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// Leaves the word alone when another process took it over meanwhile.
void RegistryLock::Release() {
  uint64_t mine = OwnValue();
  word.compare_exchange_strong(mine, 0, std::memory_order_release);
}

}  // namespace spout
