// The session's table of live senders. Changes happen under the registry lock, with a bounded
// wait, and every holder of the lock first frees the slots of senders whose process has ended,
// so no dead sender stays listed (their frame objects end with their process). Lookups and lists
// take no lock: they copy slots under each slot's sequence and skip senders whose process has
// ended, so nothing another process does (stopping, dying, scribbling) makes a reader wait.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/SharedMemory.h"
#include "spout/transport/ProcessIdentity.h"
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
  // The longest a writer waits for a live holder of the lock before its call is refused.
  static constexpr std::chrono::milliseconds kWriterWait{250};

  explicit Registry(std::string space = kProductSpace) : space(std::move(space)) {}

  // Maps the registry at its layout's size, creating it on first use and growing one left
  // shorter; false when it cannot be used now (another user's or another kind of object).
  bool Open();

  // Claims `name` for this process. Nothing when the name is empty or longer than
  // kMaxSenderNameBytes, a live sender holds it, the table is full or the registry is
  // unusable (its lock held by a live process beyond kWriterWait, too).
  std::optional<SenderRef> Register(const std::string& name);
  // Frees the slot while it still holds `sender`.
  void Unregister(const SenderRef& sender);
  // Makes `generation` the sender's current frame object (its owner only, no lock).
  void PublishGeneration(const SenderRef& sender, uint64_t generation);

  // The slot still holds that registration (no lock).
  bool Holds(const SenderRef& sender);
  // The registration's current generation; 0 before its first frame or once it is gone.
  uint64_t CurrentGeneration(const SenderRef& sender);
  // The live sender called `name` (no lock).
  std::optional<SenderRef> Find(const std::string& name);
  // Frees the slots of senders whose process has ended, when the lock is free right now.
  void TrySweepEndedSenders();
  // The live senders' names in the order they registered (no lock); false when unreadable.
  bool ListSenders(std::vector<std::string>* names);

  const std::string& Space() const { return space; }

 private:
  template <typename Operation>
  bool WithLock(std::chrono::milliseconds wait, Operation&& operation);
  // The registry is mapped, whole and of our layout; reopens one that was shrunk.
  bool Readable();
  bool HeaderUsable();
  void SweepLocked();
  RegistrySlot* SlotOf(const SenderRef& sender);

  std::string space;
  platform::SharedMemory memory;
  RegistryData* data = nullptr;
};

// A random number, never 0, for a new frame object: nobody can tell it in advance, so nobody
// can take its name first.
uint64_t RandomGeneration();

}  // namespace spout
