// The receiver's side of the frame objects: the reader's half of the header's sequence lock
// and of the slot sequences, and the readers' marks, through the object's mapping.
#include "spout/transport/FrameReceiver.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <new>
#include <thread>

namespace spout {
namespace {

// Publishing is a handful of stores: a header that stays locked longer belongs to a writer
// that was stopped or died there.
constexpr auto kPublishWait = std::chrono::milliseconds(2);
// Generations followed while a sender grows faster than its object can be opened.
constexpr int kMapAttempts = 4;

// Another process may write the header at any time. A copy counts only when two copies in a
// row gave the same bytes, so the writer did not change it in between.
class HeaderCopy {
 public:
  bool Take(const FrameObject& frame) {
    if (frame.Size() < sizeof(FrameHeader)) return false;
    unsigned char again[sizeof bytes];
    std::memcpy(bytes, frame.Data(), sizeof bytes);
    std::atomic_thread_fence(std::memory_order_acquire);
    std::memcpy(again, frame.Data(), sizeof again);
    return std::memcmp(bytes, again, sizeof bytes) == 0;
  }
  template <typename T>
  T Field(size_t offset) const {
    T value;
    std::memcpy(&value, bytes + offset, sizeof value);
    return value;
  }

 private:
  unsigned char bytes[kFrameHeaderCopyBytes];
};

// The fixed part of the header, checked on every read: another process may rewrite it. Gives
// the slot capacity when the object is this generation of this sender and both slots fit in
// the object.
bool FixedFieldsValid(const HeaderCopy& header, size_t objectBytes, uint64_t serial,
                      uint64_t generation, uint64_t* capacity) {
  if (objectBytes < kFramePixelOffset ||
      header.Field<uint32_t>(offsetof(FrameHeader, magic)) != kFrameMagic ||
      header.Field<uint32_t>(offsetof(FrameHeader, version)) != kFrameVersion ||
      header.Field<uint32_t>(offsetof(FrameHeader, headerBytes)) != kFramePixelOffset ||
      header.Field<uint64_t>(offsetof(FrameHeader, serial)) != serial ||
      header.Field<uint64_t>(offsetof(FrameHeader, generation)) != generation) {
    return false;
  }
  *capacity = header.Field<uint64_t>(offsetof(FrameHeader, capacity));
  return *capacity <= (objectBytes - kFramePixelOffset) / kFrameSlots;
}

// The object says it was made for `generation`: the sender may have closed the one published
// and made another that took over its descriptor's number.
bool MadeFor(const FrameObject& frame, uint64_t generation) {
  if (!frame.IsValid() || frame.Size() < sizeof(FrameHeader)) return false;
  uint64_t made = 0;
  std::memcpy(&made, frame.Data() + offsetof(FrameHeader, generation), sizeof made);
  return made == generation;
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
  Published published;
  const ReadResult read = ReadPublished(&published);
  if (read != ReadResult::Frame) return read;
  *info = published.info;
  if (known != nullptr && known->serial == published.info.serial &&
      known->frameNumber == published.info.frameNumber) {
    return ReadResult::Unchanged;
  }
  // One copy per call: a writer that overtook it has a newer frame for the next call.
  const ReadResult copied = CopyPublished(published);
  if (copied != ReadResult::Frame) return copied;
  return consume(context, copy.get(), published.info.width, published.info.height)
             ? ReadResult::Frame
             : ReadResult::Refused;
}

void FrameReceiver::Disconnect() {
  sender.reset();
  owner.Stop();
  frame.Close();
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
  // newer one and close this one: follow it before calling the object missing.
  uint64_t generation = registry.CurrentGeneration(*sender);
  for (int attempt = 1;; ++attempt) {
    if (generation == 0) {
      if (!registry.Holds(*sender)) {
        Disconnect();
        return ReadResult::NoSender;
      }
      frame.Close();
      return ReadResult::NoFrame;
    }
    if (frame.IsValid() && generation == frame.Generation()) return ReadResult::Frame;
    frame = FrameObject::Open({registry.Space(), name, generation}, sender->owner.pid);
    if (MadeFor(frame, generation)) return ReadResult::Frame;
    frame.Close();
    const uint64_t current = registry.CurrentGeneration(*sender);
    if (current == generation || attempt == kMapAttempts) return ReadResult::NoFrame;
    generation = current;
  }
}

ReadResult FrameReceiver::ReadPublished(Published* published) const {
  const auto deadline = std::chrono::steady_clock::now() + kPublishWait;
  for (;;) {
    HeaderCopy header;
    if (header.Take(frame)) {
      uint64_t capacity = 0;
      if (!FixedFieldsValid(header, frame.Size(), sender->serial, frame.Generation(), &capacity)) {
        return ReadResult::NoFrame;
      }
      if ((header.Field<uint64_t>(offsetof(FrameHeader, sequence)) & 1) == 0) {
        Published seen;
        seen.info.serial = sender->serial;
        seen.info.frameNumber = header.Field<uint64_t>(offsetof(FrameHeader, frameNumber));
        seen.info.width = header.Field<uint32_t>(offsetof(FrameHeader, width));
        seen.info.height = header.Field<uint32_t>(offsetof(FrameHeader, height));
        const uint32_t format = header.Field<uint32_t>(offsetof(FrameHeader, format));
        seen.slot = header.Field<uint32_t>(offsetof(FrameHeader, publishedSlot));
        const uint64_t bytes = FrameBytes(seen.info.width, seen.info.height);
        if (bytes == 0 || format != kFormatBgra || bytes > capacity || seen.slot >= kFrameSlots) {
          return ReadResult::NoFrame;
        }
        seen.slotSequence = header.Field<uint64_t>(offsetof(FrameHeader, slotSequence) +
                                                   seen.slot * sizeof(uint64_t));
        // A published slot is never being written: an odd sequence there is damage.
        if ((seen.slotSequence & 1) != 0) return ReadResult::NoFrame;
        seen.pixelOffset = kFramePixelOffset + seen.slot * capacity;
        *published = seen;
        return ReadResult::Frame;
      }
    } else if (frame.Size() < sizeof(FrameHeader)) {
      return ReadResult::NoFrame;
    }
    if (std::chrono::steady_clock::now() >= deadline) return ReadResult::Busy;
    std::this_thread::yield();
  }
}

bool FrameReceiver::SlotUnchanged(const Published& published) const {
  std::atomic_thread_fence(std::memory_order_acquire);
  const auto* header = reinterpret_cast<const FrameHeader*>(frame.Data());
  return header->slotSequence[published.slot].load(std::memory_order_seq_cst) ==
         published.slotSequence;
}

ReadResult FrameReceiver::CopyPublished(const Published& published) {
  const uint64_t bytes = FrameBytes(published.info.width, published.info.height);
  if (!EnsureCopyBytes(bytes)) return ReadResult::NoFrame;
  // Counted in before the look at the slot's sequence, so the writer passes this slot over
  // unless it marked the slot first, which the look then shows.
  std::atomic<uint32_t>& readers =
      reinterpret_cast<FrameHeader*>(frame.Data())->readers[published.slot];
  readers.fetch_add(1, std::memory_order_seq_cst);
  ReadResult copied = ReadResult::Torn;
  if (SlotUnchanged(published)) {
    std::memcpy(copy.get(), frame.Data() + published.pixelOffset, bytes);
    if (SlotUnchanged(published)) copied = ReadResult::Frame;
  }
  readers.fetch_sub(1, std::memory_order_seq_cst);
  return copied;
}

// Grows only: a steady sender reuses the buffer.
bool FrameReceiver::EnsureCopyBytes(uint64_t bytes) {
  if (bytes <= copyBytes) return true;
  copy.reset(new (std::nothrow) unsigned char[bytes]);
  copyBytes = copy != nullptr ? bytes : 0;
  return copy != nullptr;
}

}  // namespace spout
