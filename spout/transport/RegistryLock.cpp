// The registry's lock word, the same on every system: a compare-and-swap from free to our
// own value, with the holder's process checked while we wait.
#include "spout/transport/RegistryLock.h"

#include <thread>

#include "spout/transport/ProcessIdentity.h"

namespace spout {
namespace {

// How often a holder's process is looked at while we wait for it.
constexpr auto kHolderCheckInterval = std::chrono::milliseconds(5);

// Never 0 for a real holder: its id is not 0.
uint64_t LockValue(const ProcessIdentity& process) {
  const uint64_t mixed = process.start * 0x9E3779B97F4A7C15ull;
  return (mixed & ~0ull << 32) | process.pid;
}

uint32_t HolderOf(uint64_t value) {
  return static_cast<uint32_t>(value);
}

// The value names no running process: a holder that died inside its update (the slots are
// re-checked by every holder), an id now used by another process, or bytes that some other
// process wrote there.
bool HolderGone(uint64_t value, const ProcessIdentity& self, uint64_t mine) {
  if (value == mine) return false;  // another thread of this process
  const uint32_t holder = HolderOf(value);
  if (holder == 0 || holder == self.pid) return true;
  const std::optional<ProcessIdentity> running = RunningProcess(holder);
  if (!running) return true;
  // A start that cannot be read cannot be told apart: the process is taken for the holder.
  return running->start != 0 && LockValue(*running) != value;
}

}  // namespace

bool RegistryLock::Acquire(std::chrono::milliseconds wait) {
  const ProcessIdentity self = CurrentProcessIdentity();
  const uint64_t mine = LockValue(self);
  const auto start = std::chrono::steady_clock::now();
  auto nextHolderCheck = start;
  for (;;) {
    uint64_t seen = 0;
    if (word.compare_exchange_strong(seen, mine, std::memory_order_acquire)) {
      held = mine;
      return true;
    }
    const auto now = std::chrono::steady_clock::now();
    if (now >= nextHolderCheck) {
      if (HolderGone(seen, self, mine) &&
          word.compare_exchange_strong(seen, mine, std::memory_order_acquire)) {
        held = mine;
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
  word.compare_exchange_strong(held, 0, std::memory_order_release);
  held = 0;
}

}  // namespace spout
