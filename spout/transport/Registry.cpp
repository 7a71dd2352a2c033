// The sender registry: claiming names, sweeping ended senders, lock-free lookups.
#include "spout/transport/Registry.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace spout {
namespace {

std::string NameOf(const RegistrySlot& slot) {
  return std::string(slot.name, slot.nameLength);
}

bool HasName(const RegistrySlot& slot, const std::string& name) {
  return slot.nameLength == name.size() && std::memcmp(slot.name, name.data(), name.size()) == 0;
}

ProcessIdentity OwnerOf(const RegistrySlot& slot) {
  return {slot.ownerPid.load(std::memory_order_relaxed),
          slot.ownerStart.load(std::memory_order_relaxed)};
}

}  // namespace

bool Registry::Open() {
  if (data != nullptr) return true;
  platform::SharedMemory mapped =
      platform::SharedMemory::CreateOrOpen(RegistryObjectName(), sizeof(RegistryData));
  if (!mapped.IsValid() || mapped.Size() < sizeof(RegistryData)) return false;
  auto* registry = static_cast<RegistryData*>(mapped.Data());
  RegistryLock bound = RegistryLock::Bind(*registry);
  if (!bound.IsValid()) return false;
  memory = std::move(mapped);
  lock = std::move(bound);
  data = registry;
  return true;
}

template <typename Operation>
bool Registry::WithLock(Operation&& operation) {
  if (!Open()) return false;
  RegistryLockGuard guard(lock);
  if (!guard.Held() || !HeaderUsable()) return false;
  SweepLocked();
  operation();
  return true;
}

// A zeroed object is a new registry; anything else must carry our layout.
bool Registry::HeaderUsable() {
  if (data->magic == 0 && data->version == 0 && data->slotCount == 0) {
    data->magic = kRegistryMagic;
    data->version = kRegistryVersion;
    data->slotCount = kRegistrySlotCount;
    data->nextSerial = 1;
    data->nextGeneration = 1;
  }
  return data->magic == kRegistryMagic && data->version == kRegistryVersion &&
         data->slotCount == kRegistrySlotCount && data->nextSerial != 0 &&
         data->nextGeneration != 0;
}

void Registry::SweepLocked() {
  for (RegistrySlot& slot : data->slots) {
    if (slot.serial.load(std::memory_order_relaxed) == 0) continue;
    if (slot.nameLength > kMaxSenderNameBytes || !IsProcessAlive(OwnerOf(slot))) FreeSlot(slot);
  }
}

void Registry::FreeSlot(RegistrySlot& slot) {
  slot.serial.store(0, std::memory_order_release);
  if (slot.nameLength <= kMaxSenderNameBytes) {
    const std::string name = NameOf(slot);
    for (uint64_t generation : {slot.generation.load(std::memory_order_relaxed),
                                slot.pendingGeneration.load(std::memory_order_relaxed)}) {
      if (generation != 0) platform::SharedMemory::Remove(FrameObjectName(name, generation));
    }
  }
  slot.generation.store(0, std::memory_order_relaxed);
  slot.pendingGeneration.store(0, std::memory_order_relaxed);
  slot.ownerPid.store(0, std::memory_order_relaxed);
  slot.ownerStart.store(0, std::memory_order_relaxed);
  slot.nameLength = 0;
  std::memset(slot.name, 0, sizeof slot.name);
}

std::optional<SenderRef> Registry::Register(const std::string& name) {
  if (name.empty() || name.size() > kMaxSenderNameBytes) return std::nullopt;
  std::optional<SenderRef> registered;
  WithLock([&] {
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
    free->nameLength = static_cast<uint32_t>(name.size());
    std::memcpy(free->name, name.data(), name.size());
    free->name[name.size()] = '\0';
    free->ownerPid.store(self.pid, std::memory_order_relaxed);
    free->ownerStart.store(self.start, std::memory_order_relaxed);
    free->generation.store(0, std::memory_order_relaxed);
    free->pendingGeneration.store(0, std::memory_order_relaxed);
    const uint64_t serial = data->nextSerial++;
    free->serial.store(serial, std::memory_order_release);
    registered = SenderRef{static_cast<uint32_t>(free - data->slots), serial, self};
  });
  return registered;
}

void Registry::Unregister(const SenderRef& sender) {
  WithLock([&] {
    if (sender.slot >= kRegistrySlotCount) return;
    RegistrySlot& slot = data->slots[sender.slot];
    if (slot.serial.load(std::memory_order_relaxed) == sender.serial) FreeSlot(slot);
  });
}

uint64_t Registry::BeginGeneration(const SenderRef& sender) {
  uint64_t generation = 0;
  WithLock([&] {
    if (sender.slot >= kRegistrySlotCount) return;
    RegistrySlot& slot = data->slots[sender.slot];
    if (slot.serial.load(std::memory_order_relaxed) != sender.serial) return;
    const uint64_t abandoned = slot.pendingGeneration.load(std::memory_order_relaxed);
    if (abandoned != 0) platform::SharedMemory::Remove(FrameObjectName(NameOf(slot), abandoned));
    generation = data->nextGeneration++;
    slot.pendingGeneration.store(generation, std::memory_order_relaxed);
  });
  return generation;
}

void Registry::PublishGeneration(const SenderRef& sender, uint64_t generation) {
  if (!Holds(sender)) return;
  RegistrySlot& slot = data->slots[sender.slot];
  slot.generation.store(generation, std::memory_order_release);
  slot.pendingGeneration.store(0, std::memory_order_relaxed);
}

const RegistrySlot* Registry::SlotOf(const SenderRef& sender) const {
  if (data == nullptr || sender.slot >= kRegistrySlotCount) return nullptr;
  return &data->slots[sender.slot];
}

bool Registry::Holds(const SenderRef& sender) const {
  const RegistrySlot* slot = SlotOf(sender);
  return slot != nullptr && slot->serial.load(std::memory_order_acquire) == sender.serial;
}

uint64_t Registry::CurrentGeneration(const SenderRef& sender) const {
  const RegistrySlot* slot = SlotOf(sender);
  if (slot == nullptr || slot->serial.load(std::memory_order_acquire) != sender.serial) return 0;
  const uint64_t generation = slot->generation.load(std::memory_order_acquire);
  // Read again: the generation counts only if the slot did not change hands meanwhile.
  return slot->serial.load(std::memory_order_acquire) == sender.serial ? generation : 0;
}

std::optional<SenderRef> Registry::Find(const std::string& name) {
  std::optional<SenderRef> found;
  WithLock([&] {
    for (const RegistrySlot& slot : data->slots) {
      const uint64_t serial = slot.serial.load(std::memory_order_relaxed);
      if (serial != 0 && HasName(slot, name)) {
        found = SenderRef{static_cast<uint32_t>(&slot - data->slots), serial, OwnerOf(slot)};
        return;
      }
    }
  });
  return found;
}

void Registry::SweepEndedSenders() {
  WithLock([] {});
}

bool Registry::ListSenders(std::vector<std::string>* names) {
  std::vector<std::pair<uint64_t, std::string>> live;
  const bool read = WithLock([&] {
    for (const RegistrySlot& slot : data->slots) {
      const uint64_t serial = slot.serial.load(std::memory_order_relaxed);
      if (serial != 0) live.emplace_back(serial, NameOf(slot));
    }
  });
  std::sort(live.begin(), live.end());
  names->clear();
  for (auto& entry : live) names->push_back(std::move(entry.second));
  return read;
}

}  // namespace spout
