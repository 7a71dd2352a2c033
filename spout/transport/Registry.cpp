// The sender registry: claiming names under the lock, sweeping ended senders, lock-free
// lookups and lists.
#include "spout/transport/Registry.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <random>
#include <utility>

#include "spout/transport/RegistryLock.h"

namespace spout {
namespace {

// Copies of a slot tried while its writer is inside a change; a writer that stays there was
// stopped or died, and the slot is skipped until the next holder of the lock repairs it.
constexpr int kSlotReadAttempts = 4;

// A reader's copy of one slot, taken without the lock.
struct SlotCopy {
  uint64_t serial = 0;
  ProcessIdentity owner;
  uint32_t nameLength = 0;
  char name[kMaxSenderNameBytes + 1] = {};

  bool HasName(const std::string& wanted) const {
    return nameLength == wanted.size() && std::memcmp(name, wanted.data(), wanted.size()) == 0;
  }
};

// False while a writer is changing the slot, or when what it holds is not a slot of ours.
bool ReadSlot(const RegistrySlot& slot, SlotCopy* copy) {
  for (int attempt = 0; attempt < kSlotReadAttempts; ++attempt) {
    const uint64_t before = slot.sequence.load(std::memory_order_acquire);
    if ((before & 1) != 0) continue;
    copy->serial = slot.serial.load(std::memory_order_relaxed);
    copy->owner = {slot.ownerPid.load(std::memory_order_relaxed),
                   slot.ownerStart.load(std::memory_order_relaxed)};
    copy->nameLength = slot.nameLength.load(std::memory_order_relaxed);
    if (copy->nameLength > kMaxSenderNameBytes) return false;
    const volatile char* name = slot.name;
    for (uint32_t index = 0; index < copy->nameLength; ++index) copy->name[index] = name[index];
    std::atomic_thread_fence(std::memory_order_acquire);
    if (slot.sequence.load(std::memory_order_relaxed) == before) return true;
  }
  return false;
}

// Brackets a change of a slot's fields by the holder of the lock. A slot left odd by a writer
// that died goes on from there, so its next even value is one no reader has seen.
class SlotChange {
 public:
  explicit SlotChange(RegistrySlot& slot) : slot(slot) {
    slot.sequence.store(slot.sequence.load(std::memory_order_relaxed) | 1,
                        std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
  }
  ~SlotChange() {
    slot.sequence.store((slot.sequence.load(std::memory_order_relaxed) | 1) + 1,
                        std::memory_order_release);
  }
  SlotChange(const SlotChange&) = delete;
  SlotChange& operator=(const SlotChange&) = delete;

 private:
  RegistrySlot& slot;
};

// Frees the slot (lock held).
void ClearSlot(RegistrySlot& slot) {
  SlotChange change(slot);
  slot.serial.store(0, std::memory_order_relaxed);
  slot.generation.store(0, std::memory_order_relaxed);
  slot.ownerPid.store(0, std::memory_order_relaxed);
  slot.ownerStart.store(0, std::memory_order_relaxed);
  slot.nameLength.store(0, std::memory_order_relaxed);
  std::memset(slot.name, 0, sizeof slot.name);
}

bool HasName(const RegistrySlot& slot, const std::string& name) {
  return slot.nameLength.load(std::memory_order_relaxed) == name.size() &&
         std::memcmp(slot.name, name.data(), name.size()) == 0;
}

ProcessIdentity OwnerOf(const RegistrySlot& slot) {
  return {slot.ownerPid.load(std::memory_order_relaxed),
          slot.ownerStart.load(std::memory_order_relaxed)};
}

// Serials start from the clock, so that a registry made anew (removed, or found damaged)
// hands out none that a sender of the old one still holds.
uint64_t FreshCounterStart() {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  const uint64_t start =
      static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(now).count());
  return start != 0 ? start : 1;
}

}  // namespace

bool Registry::Open() {
  if (data != nullptr) return true;
  platform::SharedMemory mapped =
      platform::SharedMemory::CreateOrOpen(RegistryObjectName(space), sizeof(RegistryData));
  if (!mapped.IsValid() || mapped.Size() < sizeof(RegistryData)) return false;
  memory = std::move(mapped);
  data = static_cast<RegistryData*>(memory.Data());
  return true;
}

bool Registry::Readable() {
  if (data != nullptr && memory.CurrentSize() < sizeof(RegistryData)) {
    memory.Close();
    data = nullptr;
  }
  return Open();
}

template <typename Operation>
bool Registry::WithLock(std::chrono::milliseconds wait, Operation&& operation) {
  if (!Readable()) return false;
  RegistryLock lock(*data);
  RegistryLockGuard guard(lock, wait);
  if (!guard.Held() || !HeaderUsable()) return false;
  SweepLocked();
  operation();
  return true;
}

// A zeroed object is a new registry; one whose header is not ours was damaged and starts anew
// (its senders find their slots gone and register again).
bool Registry::HeaderUsable() {
  if (data->magic.load(std::memory_order_relaxed) == kRegistryMagic &&
      data->version.load(std::memory_order_relaxed) == kRegistryVersion &&
      data->slotCount.load(std::memory_order_relaxed) == kRegistrySlotCount &&
      data->nextSerial != 0) {
    return true;
  }
  for (RegistrySlot& slot : data->slots) ClearSlot(slot);
  data->nextSerial = FreshCounterStart();
  data->slotCount.store(kRegistrySlotCount, std::memory_order_relaxed);
  data->version.store(kRegistryVersion, std::memory_order_relaxed);
  data->magic.store(kRegistryMagic, std::memory_order_release);
  return true;
}

void Registry::SweepLocked() {
  for (RegistrySlot& slot : data->slots) {
    // Odd while we hold the lock: its writer died inside a change.
    const bool halfChanged = (slot.sequence.load(std::memory_order_relaxed) & 1) != 0;
    if (halfChanged) {
      ClearSlot(slot);
      continue;
    }
    if (slot.serial.load(std::memory_order_relaxed) == 0) continue;
    if (slot.nameLength.load(std::memory_order_relaxed) > kMaxSenderNameBytes ||
        !IsProcessAlive(OwnerOf(slot))) {
      ClearSlot(slot);
    }
  }
}

std::optional<SenderRef> Registry::Register(const std::string& name) {
  if (name.empty() || name.size() > kMaxSenderNameBytes) return std::nullopt;
  std::optional<SenderRef> registered;
  WithLock(kWriterWait, [&] {
    RegistrySlot* free = nullptr;
    for (RegistrySlot& slot : data->slots) {
      if (slot.serial.load(std::memory_order_relaxed) == 0) {
        if (free == nullptr) free = &slot;
      } else if (HasName(slot, name)) {
        return;  // a live sender holds the name
      }
    }
    if (free == nullptr) return;
    const ProcessIdentity self = CurrentProcessIdentity();
    const uint64_t serial = data->nextSerial++;
    {
      SlotChange change(*free);
      free->nameLength.store(static_cast<uint32_t>(name.size()), std::memory_order_relaxed);
      std::memset(free->name, 0, sizeof free->name);
      std::memcpy(free->name, name.data(), name.size());
      free->ownerPid.store(self.pid, std::memory_order_relaxed);
      free->ownerStart.store(self.start, std::memory_order_relaxed);
      free->generation.store(0, std::memory_order_relaxed);
      free->serial.store(serial, std::memory_order_release);
    }
    registered = SenderRef{static_cast<uint32_t>(free - data->slots), serial, self};
  });
  return registered;
}

void Registry::Unregister(const SenderRef& sender) {
  WithLock(kWriterWait, [&] {
    RegistrySlot* slot = SlotOf(sender);
    if (slot != nullptr && slot->serial.load(std::memory_order_relaxed) == sender.serial) {
      ClearSlot(*slot);
    }
  });
}

uint64_t RandomGeneration() {
  static std::mutex guard;
  static std::random_device source;
  std::lock_guard<std::mutex> lock(guard);
  uint64_t random = 0;
  while (random == 0) random = (uint64_t{source()} << 32) ^ source();
  return random;
}

void Registry::PublishGeneration(const SenderRef& sender, uint64_t generation) {
  if (!Holds(sender)) return;
  data->slots[sender.slot].generation.store(generation, std::memory_order_release);
}

RegistrySlot* Registry::SlotOf(const SenderRef& sender) {
  if (data == nullptr || sender.slot >= kRegistrySlotCount) return nullptr;
  return &data->slots[sender.slot];
}

bool Registry::Holds(const SenderRef& sender) {
  if (!Readable()) return false;
  const RegistrySlot* slot = SlotOf(sender);
  return slot != nullptr && slot->serial.load(std::memory_order_acquire) == sender.serial;
}

uint64_t Registry::CurrentGeneration(const SenderRef& sender) {
  if (!Readable()) return 0;
  const RegistrySlot* slot = SlotOf(sender);
  if (slot == nullptr || slot->serial.load(std::memory_order_acquire) != sender.serial) return 0;
  const uint64_t generation = slot->generation.load(std::memory_order_acquire);
  // Read again: the generation counts only if the slot did not change hands meanwhile.
  return slot->serial.load(std::memory_order_acquire) == sender.serial ? generation : 0;
}

std::optional<SenderRef> Registry::Find(const std::string& name) {
  if (!Readable() || data->magic.load(std::memory_order_acquire) != kRegistryMagic) {
    return std::nullopt;
  }
  SlotCopy copy;
  for (const RegistrySlot& slot : data->slots) {
    if (ReadSlot(slot, &copy) && copy.serial != 0 && copy.HasName(name) &&
        IsProcessAlive(copy.owner)) {
      return SenderRef{static_cast<uint32_t>(&slot - data->slots), copy.serial, copy.owner};
    }
  }
  return std::nullopt;
}

void Registry::TrySweepEndedSenders() {
  WithLock(std::chrono::milliseconds(0), [] {});
}

bool Registry::ListSenders(std::vector<std::string>* names) {
  names->clear();
  if (!Readable()) return false;
  const uint32_t magic = data->magic.load(std::memory_order_acquire);
  if (magic == 0) return true;  // made, not yet used
  if (magic != kRegistryMagic) return false;
  std::vector<std::pair<uint64_t, std::string>> live;
  SlotCopy copy;
  for (const RegistrySlot& slot : data->slots) {
    if (ReadSlot(slot, &copy) && copy.serial != 0 && IsProcessAlive(copy.owner)) {
      live.emplace_back(copy.serial, std::string(copy.name, copy.nameLength));
    }
  }
  std::sort(live.begin(), live.end());
  for (auto& entry : live) names->push_back(std::move(entry.second));
  return true;
}

}  // namespace spout
