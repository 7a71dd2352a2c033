// The sender's side of the frame objects and the writer's half of the sequence lock.
#include "spout/transport/FrameSender.h"

#include <atomic>
#include <cstring>
#include <new>
#include <utility>

namespace spout {
namespace {

// Fresh generation names tried before giving up; a name is skipped when some object
// (a foreign one, or a remnant) already lies under it.
constexpr int kGenerationAttempts = 8;

FrameHeader* HeaderOf(const platform::SharedMemory& object) {
  return static_cast<FrameHeader*>(object.Data());
}

unsigned char* SlotPixels(const platform::SharedMemory& object, uint64_t slotBytes, uint32_t slot) {
  return static_cast<unsigned char*>(object.Data()) + kFramePixelOffset + slot * slotBytes;
}

}  // namespace

std::unique_ptr<FrameSender> FrameSender::Create(const std::string& name) {
  Registry registry;
  std::optional<SenderRef> registration = registry.Register(name);
  if (!registration) return nullptr;
  std::unique_ptr<FrameSender> sender(new (std::nothrow) FrameSender(name, *registration));
  if (sender == nullptr) registry.Unregister(*registration);
  return sender;
}

FrameSender::FrameSender(std::string name, SenderRef registration)
    : name(std::move(name)), registration(registration) {
  registry.Open();
}

FrameSender::~FrameSender() {
  registry.Unregister(registration);
  DropFrameObject();
}

bool FrameSender::Send(const unsigned char* pixels, uint32_t width, uint32_t height,
                       bool flipRows) {
  const uint64_t bytes = FrameBytes(width, height);
  if (pixels == nullptr || bytes == 0 || !EnsureRegistered()) return false;
  if (frame.IsValid() && bytes <= capacity) {
    WriteFrame(frame, capacity, pixels, width, height, flipRows);
    return true;
  }
  // Grow: the new object holds the whole frame before the registry names it; readers of the
  // old one finish on the old one, whose name goes only after that.
  platform::SharedMemory grown;
  uint64_t grownGeneration = 0;
  if (!CreateGeneration(bytes, &grown, &grownGeneration)) return false;
  state = ObjectState();
  WriteFrame(grown, bytes, pixels, width, height, flipRows);
  registry.PublishGeneration(registration, grownGeneration);
  DropFrameObject();
  frame = std::move(grown);
  generation = grownGeneration;
  capacity = bytes;
  return true;
}

// The slot can be lost only when another process wrongly took us for ended; claim the name
// again then, with fresh frame objects.
bool FrameSender::EnsureRegistered() {
  if (registry.Holds(registration)) return true;
  DropFrameObject();
  std::optional<SenderRef> again = registry.Register(name);
  if (!again) return false;
  registration = *again;
  return true;
}

bool FrameSender::CreateGeneration(uint64_t bytes, platform::SharedMemory* object,
                                   uint64_t* created) {
  for (int attempt = 0; attempt < kGenerationAttempts; ++attempt) {
    const uint64_t next = registry.BeginGeneration(registration);
    if (next == 0) return false;
    bool fresh = false;
    *object = platform::SharedMemory::CreateOrOpen(FrameObjectName(name, next),
                                                   kFramePixelOffset + kFrameSlots * bytes, &fresh);
    if (!fresh) {
      object->Close();
      continue;
    }
    FrameHeader* header = HeaderOf(*object);
    header->magic = kFrameMagic;
    header->version = kFrameVersion;
    header->headerBytes = kFramePixelOffset;
    header->capacity = bytes;
    header->serial = registration.serial;
    header->generation = next;
    *created = next;
    return true;
  }
  return false;
}

void FrameSender::WriteFrame(const platform::SharedMemory& object, uint64_t slotBytes,
                             const unsigned char* pixels, uint32_t width, uint32_t height,
                             bool flipRows) {
  FrameHeader* header = HeaderOf(object);
  const uint32_t slot = (state.publishedSlot + 1) % kFrameSlots;
  uint64_t& slotSequence = state.slotSequence[slot];
  header->slotSequence[slot].store(slotSequence + 1, std::memory_order_relaxed);
  std::atomic_thread_fence(std::memory_order_release);
  unsigned char* target = SlotPixels(object, slotBytes, slot);
  const size_t rowBytes = size_t{width} * kBytesPerPixel;
  if (flipRows) {
    for (uint32_t row = 0; row < height; ++row) {
      std::memcpy(target + size_t{height - 1 - row} * rowBytes, pixels + size_t{row} * rowBytes,
                  rowBytes);
    }
  } else {
    std::memcpy(target, pixels, rowBytes * height);
  }
  slotSequence += 2;
  header->slotSequence[slot].store(slotSequence, std::memory_order_release);

  header->sequence.store(state.sequence + 1, std::memory_order_relaxed);
  std::atomic_thread_fence(std::memory_order_release);
  header->frameNumber.store(++frameNumber, std::memory_order_relaxed);
  header->width.store(width, std::memory_order_relaxed);
  header->height.store(height, std::memory_order_relaxed);
  header->format.store(kFormatBgra, std::memory_order_relaxed);
  header->publishedSlot.store(slot, std::memory_order_relaxed);
  state.sequence += 2;
  header->sequence.store(state.sequence, std::memory_order_release);
  state.publishedSlot = slot;
}

void FrameSender::DropFrameObject() {
  if (!frame.IsValid()) return;
  frame.Close();
  platform::SharedMemory::Remove(FrameObjectName(name, generation));
  generation = 0;
  capacity = 0;
}

}  // namespace spout
