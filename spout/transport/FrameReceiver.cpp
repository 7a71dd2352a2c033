// The receiver's side of the frame objects: the reader's half of the header's sequence lock
// and of the slot sequences.
#include "spout/transport/FrameReceiver.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <new>
#include <thread>

namespace spout {
namespace {

// Publishing is a handful of stores: a header that stays locked longer belongs to a writer
// that was stopped or died there.
constexpr auto kPublishWait = std::chrono::milliseconds(2);
// Copies tried while the writer keeps overwriting the slot being copied; each can only be
// overtaken by a writer that fills a whole slot while one copy runs.
constexpr int kMaxCopies = 8;
// Generations followed while a sender grows faster than its object can be opened.
constexpr int kMapAttempts = 4;

// One read of a field that another process may be writing at the same time.
template <typename T>
T ReadOnce(const T& field) {
  return *static_cast<const volatile T*>(&field);
}

const FrameHeader& HeaderOf(const platform::SharedMemory& frame) {
  return *static_cast<const FrameHeader*>(frame.Data());
}

// The fixed part of the header, checked on every read: another process may rewrite it, or
// shrink the object. Gives the slot capacity when the object is this generation of this
// sender and both slots fit in what the object holds now.
bool FixedFieldsValid(const platform::SharedMemory& frame, uint64_t serial, uint64_t generation,
                      uint64_t* capacity) {
  const size_t size = frame.CurrentSize();
  if (size < kFramePixelOffset) return false;
  const FrameHeader& header = HeaderOf(frame);
  if (ReadOnce(header.magic) != kFrameMagic || ReadOnce(header.version) != kFrameVersion ||
      ReadOnce(header.headerBytes) != kFramePixelOffset || ReadOnce(header.serial) != serial ||
      ReadOnce(header.generation) != generation) {
    return false;
  }
  *capacity = ReadOnce(header.capacity);
  return *capacity <= (size - kFramePixelOffset) / kFrameSlots;
}

}  // namespace

ReadResult FrameReceiver::ReadHeader(FrameInfo* info) {
  const ReadResult located = Locate();
  if (located != ReadResult::Frame) return located;
  Published published;
  const ReadResult read = ReadPublished(&published);
  if (read == ReadResult::Frame) *info = published.info;
  return read;
}

ReadResult FrameReceiver::ReadFrame(const FrameInfo* known, FrameConsumer consume, void* context,
                                    FrameInfo* info) {
  if (consume == nullptr) return ReadResult::Refused;
  const ReadResult located = Locate();
  if (located != ReadResult::Frame) return located;
  for (int attempt = 0; attempt < kMaxCopies; ++attempt) {
    Published published;
    const ReadResult read = ReadPublished(&published);
    if (read != ReadResult::Frame) return read;
    *info = published.info;
    if (known != nullptr && known->serial == published.info.serial &&
        known->frameNumber == published.info.frameNumber) {
      return ReadResult::Unchanged;
    }
    const ReadResult copied = CopyPublished(published);
    if (copied == ReadResult::Torn) continue;
    if (copied != ReadResult::Frame) return copied;
    return consume(context, copy.get(), published.info.width, published.info.height)
               ? ReadResult::Frame
               : ReadResult::Refused;
  }
  return ReadResult::Torn;
}

void FrameReceiver::Disconnect() {
  sender.reset();
  owner.Stop();
  frame.Close();
  mappedGeneration = 0;
}

ReadResult FrameReceiver::Locate() {
  if (!registry.Open()) {
    Disconnect();
    return ReadResult::NoSender;
  }
  if (sender && !registry.Holds(*sender)) Disconnect();
  if (sender && !owner.Alive()) {
    registry.TrySweepEndedSenders();
    Disconnect();
  }
  if (!sender) {
    sender = registry.Find(name);
    if (!sender) return ReadResult::NoSender;
    owner.Watch(sender->owner);
  }
  // Between reading the generation and opening its object, a growing sender may publish a
  // newer one and remove this one: follow it before calling the object missing.
  uint64_t generation = registry.CurrentGeneration(*sender);
  for (int attempt = 1;; ++attempt) {
    if (generation == 0) {
      if (!registry.Holds(*sender)) {
        Disconnect();
        return ReadResult::NoSender;
      }
      frame.Close();
      mappedGeneration = 0;
      return ReadResult::NoFrame;
    }
    if (generation == mappedGeneration && frame.IsValid()) return ReadResult::Frame;
    frame = platform::SharedMemory::Open(FrameObjectName(name, generation, registry.Space()));
    mappedGeneration = frame.IsValid() ? generation : 0;
    if (frame.IsValid()) return ReadResult::Frame;
    const uint64_t current = registry.CurrentGeneration(*sender);
    if (current == generation || attempt == kMapAttempts) return ReadResult::NoFrame;
    generation = current;
  }
}

ReadResult FrameReceiver::ReadPublished(Published* published) const {
  const FrameHeader& header = HeaderOf(frame);
  const auto deadline = std::chrono::steady_clock::now() + kPublishWait;
  for (;;) {
    uint64_t capacity = 0;
    if (!FixedFieldsValid(frame, sender->serial, mappedGeneration, &capacity)) {
      return ReadResult::NoFrame;
    }
    const uint64_t before = header.sequence.load(std::memory_order_acquire);
    if ((before & 1) == 0) {
      Published seen;
      seen.info.serial = sender->serial;
      seen.info.frameNumber = header.frameNumber.load(std::memory_order_relaxed);
      seen.info.width = header.width.load(std::memory_order_relaxed);
      seen.info.height = header.height.load(std::memory_order_relaxed);
      const uint32_t format = header.format.load(std::memory_order_relaxed);
      seen.slot = header.publishedSlot.load(std::memory_order_relaxed);
      if (seen.slot < kFrameSlots) {
        seen.slotSequence = header.slotSequence[seen.slot].load(std::memory_order_relaxed);
      }
      std::atomic_thread_fence(std::memory_order_acquire);
      if (header.sequence.load(std::memory_order_relaxed) == before) {
        const uint64_t bytes = FrameBytes(seen.info.width, seen.info.height);
        // A published slot is never being written: an odd sequence there is damage.
        if (bytes == 0 || format != kFormatBgra || bytes > capacity || seen.slot >= kFrameSlots ||
            (seen.slotSequence & 1) != 0) {
          return ReadResult::NoFrame;
        }
        seen.pixelOffset = kFramePixelOffset + seen.slot * capacity;
        *published = seen;
        return ReadResult::Frame;
      }
    }
    if (std::chrono::steady_clock::now() >= deadline) return ReadResult::Busy;
    std::this_thread::yield();
  }
}

bool FrameReceiver::SlotUnchanged(const Published& published) const {
  if (frame.CurrentSize() < kFramePixelOffset) return false;
  std::atomic_thread_fence(std::memory_order_acquire);
  return HeaderOf(frame).slotSequence[published.slot].load(std::memory_order_relaxed) ==
         published.slotSequence;
}

ReadResult FrameReceiver::CopyPublished(const Published& published) {
  const uint64_t bytes = FrameBytes(published.info.width, published.info.height);
  if (!EnsureCopyBytes(bytes)) return ReadResult::NoFrame;
  // Through the descriptor: a shrunk object gives a short read, not a signal.
  if (!frame.Read(published.pixelOffset, copy.get(), bytes)) return ReadResult::NoFrame;
  return SlotUnchanged(published) ? ReadResult::Frame : ReadResult::Torn;
}

// Grows only: a steady sender reuses the buffer.
bool FrameReceiver::EnsureCopyBytes(uint64_t bytes) {
  if (bytes <= copyBytes) return true;
  copy.reset(new (std::nothrow) unsigned char[bytes]);
  copyBytes = copy != nullptr ? bytes : 0;
  return copy != nullptr;
}

}  // namespace spout
