// The session's table of live senders. Changes happen under the registry lock, and every
// holder of the lock first frees the slots of senders whose process has ended (removing
// their frame objects), so no dead sender stays listed. A slot's registration serial and
// generation can be read without the lock by the sender itself and by its receivers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/SharedMemory.h"
#include "spout/transport/ProcessIdentity.h"
#include "spout/transport/RegistryLock.h"
#include "spout/transport/SharedLayout.h"

namespace spout {

// One registration as its sender or a receiver knows it.
struct SenderRef {
  uint32_t slot = 0;
  uint64_t serial = 0;
  ProcessIdentity owner;
};

class Registry {
 public:
  // Maps the registry, creating it on first use; false when it cannot be used now (another
  // kind of object under its name, or a lock that cannot be set up).
  bool Open();

  // Claims `name` for this process. Nothing when the name is empty or longer than
  // kMaxSenderNameBytes, a live sender holds it, the table is full or the registry is unusable.
  std::optional<SenderRef> Register(const std::string& name);
  // Frees the slot and removes its frame objects while it still holds `sender`.
  void Unregister(const SenderRef& sender);
  // A new generation number for the sender's next frame object, noted as pending until
  // published; 0 on failure.
  uint64_t BeginGeneration(const SenderRef& sender);
  // Makes `generation` the sender's current frame object (its owner only, no lock).
  void PublishGeneration(const SenderRef& sender, uint64_t generation);

  // The slot still holds that registration (no lock).
  bool Holds(const SenderRef& sender) const;
  // The registration's current generation; 0 before its first frame or once it is gone.
  uint64_t CurrentGeneration(const SenderRef& sender) const;
  // The live sender called `name`.
  std::optional<SenderRef> Find(const std::string& name);
  // Frees the slots of senders whose process has ended.
  void SweepEndedSenders();
  // The live senders' names in the order they registered; false when unreadable.
  bool ListSenders(std::vector<std::string>* names);

 private:
  template <typename Operation>
  bool WithLock(Operation&& operation);
  bool HeaderUsable();
  void SweepLocked();
  void FreeSlot(RegistrySlot& slot);
  const RegistrySlot* SlotOf(const SenderRef& sender) const;

  platform::SharedMemory memory;
  RegistryLock lock;
  RegistryData* data = nullptr;
};

}  // namespace spout
