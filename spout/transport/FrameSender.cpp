// The sender's side of the frame objects and the writer's half of the sequence lock.
#include "spout/transport/FrameSender.h"

#include <atomic>
#include <cstring>
#include <new>
#include <utility>

namespace spout {
namespace {

// Fresh generations tried before giving up; one is skipped when an object (a foreign one)
// already holds its name.
constexpr int kGenerationAttempts = 8;

FrameHeader* HeaderOf(const FrameObject& object) {
  return reinterpret_cast<FrameHeader*>(object.Data());
}

size_t SlotOffset(uint64_t slotBytes, uint32_t slot) {
  return kFramePixelOffset + slot * slotBytes;
}

// Still with the header it was made with: another process of the user may have written over it.
bool Intact(const FrameObject& object, uint64_t slotBytes) {
  if (!object.IsValid()) return false;
  const FrameHeader* header = HeaderOf(object);
  return header->magic == kFrameMagic && header->version == kFrameVersion &&
         header->headerBytes == kFramePixelOffset && header->capacity == slotBytes &&
         header->generation == object.Generation();
}

}  // namespace

std::unique_ptr<FrameSender> FrameSender::Create(const std::string& name,
                                                 const std::string& space) {
  Registry registry(space);
  std::optional<SenderRef> registration = registry.Register(name);
  if (!registration) return nullptr;
  std::unique_ptr<FrameSender> sender(new (std::nothrow) FrameSender(name, space, *registration));
  if (sender == nullptr) registry.Unregister(*registration);
  return sender;
}

FrameSender::FrameSender(std::string name, const std::string& space, SenderRef registration)
    : name(std::move(name)), registry(space), registration(registration) {
  registry.Open();
}

FrameSender::~FrameSender() {
  registry.Unregister(registration);
}

bool FrameSender::Send(const unsigned char* pixels, uint32_t width, uint32_t height,
                       bool flipRows) {
  const uint64_t bytes = FrameBytes(width, height);
  if (pixels == nullptr || bytes == 0 || !EnsureRegistered()) return false;
  if (frame.IsValid() && bytes <= capacity &&
      WriteFrame(frame, capacity, pixels, width, height, flipRows)) {
    return true;
  }
  // Grow, or replace an overwritten object: the new object holds the whole frame before the
  // registry names it; readers of the old one finish on their own mapping of it.
  FrameObject grown;
  if (!CreateGeneration(bytes, &grown)) return false;
  state = ObjectState();
  if (!WriteFrame(grown, bytes, pixels, width, height, flipRows)) return false;
  registry.PublishGeneration(registration, grown.Generation());
  frame = std::move(grown);
  capacity = bytes;
  return true;
}

// The slot can be lost only when another process wrongly took us for ended; claim the name
// again then, with fresh frame objects.
bool FrameSender::EnsureRegistered() {
  if (registry.Holds(registration)) return true;
  frame.Close();
  capacity = 0;
  std::optional<SenderRef> again = registry.Register(name);
  if (!again) return false;
  registration = *again;
  return true;
}

bool FrameSender::CreateGeneration(uint64_t bytes, FrameObject* object) {
  for (int attempt = 0; attempt < kGenerationAttempts; ++attempt) {
    *object = FrameObject::Create({registry.Space(), name, RandomGeneration()},
                                  kFramePixelOffset + kFrameSlots * bytes);
    if (!object->IsValid()) continue;
    FrameHeader* header = HeaderOf(*object);
    header->magic = kFrameMagic;
    header->version = kFrameVersion;
    header->headerBytes = kFramePixelOffset;
    header->capacity = bytes;
    header->serial = registration.serial;
    header->generation = object->Generation();
    return true;
  }
  return false;
}

// Marks the slot to be written: the first after the published one that no reader is copying,
// else the one right after it. A reader that marked it first keeps its copy whole; one that
// marks it later sees the odd sequence and takes no copy.
uint32_t FrameSender::MarkFreeSlot(FrameHeader& header) {
  for (uint32_t step = 1; step < kFrameSlots; ++step) {
    const uint32_t slot = (state.publishedSlot + step) % kFrameSlots;
    header.slotSequence[slot].store(state.slotSequence[slot] + 1, std::memory_order_seq_cst);
    if (header.readers[slot].load(std::memory_order_seq_cst) == 0) return slot;
    header.slotSequence[slot].store(state.slotSequence[slot], std::memory_order_seq_cst);
  }
  const uint32_t slot = (state.publishedSlot + 1) % kFrameSlots;
  header.slotSequence[slot].store(state.slotSequence[slot] + 1, std::memory_order_seq_cst);
  return slot;
}

bool FrameSender::WriteFrame(const FrameObject& object, uint64_t slotBytes,
                             const unsigned char* pixels, uint32_t width, uint32_t height,
                             bool flipRows) {
  if (!Intact(object, slotBytes)) return false;
  FrameHeader* header = HeaderOf(object);
  const uint32_t slot = MarkFreeSlot(*header);
  std::atomic_thread_fence(std::memory_order_release);
  uint64_t& slotSequence = state.slotSequence[slot];
  unsigned char* target = object.Data() + SlotOffset(slotBytes, slot);
  const size_t rowBytes = size_t{width} * kBytesPerPixel;
  if (flipRows) {
    for (uint32_t row = 0; row < height; ++row) {
      std::memcpy(target + size_t{height - 1 - row} * rowBytes, pixels + size_t{row} * rowBytes,
                  rowBytes);
    }
  } else {
    std::memcpy(target, pixels, rowBytes * height);
  }
  // Overwritten meanwhile: the slot stays marked as being written, and the object is replaced.
  if (!Intact(object, slotBytes)) return false;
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
  return true;
}

}  // namespace spout
