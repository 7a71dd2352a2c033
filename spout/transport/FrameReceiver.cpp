// The receiver's side of the frame objects and the reader's half of the sequence lock.
#include "spout/transport/FrameReceiver.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace spout {
namespace {

// How long a read waits for a writer that is in the middle of a frame, and how often the
// consumer may take a frame that then turns out to have changed under it.
constexpr auto kHeaderWait = std::chrono::milliseconds(1);
constexpr auto kFrameWait = std::chrono::milliseconds(20);
constexpr int kMaxCopies = 8;

// One read of a field that another process may be writing at the same time.
template <typename T>
T ReadOnce(const T& field) {
  return *static_cast<const volatile T*>(&field);
}

// The fixed part of the header, checked on every read: another process may rewrite it.
// Gives the pixel capacity when the object is this generation of this sender and fits.
bool FixedFieldsValid(const platform::SharedMemory& frame, uint64_t serial, uint64_t generation,
                      uint64_t* capacity) {
  if (frame.Size() < kFramePixelOffset) return false;
  const auto& header = *static_cast<const FrameHeader*>(frame.Data());
  if (ReadOnce(header.magic) != kFrameMagic || ReadOnce(header.version) != kFrameVersion ||
      ReadOnce(header.headerBytes) != kFramePixelOffset || ReadOnce(header.serial) != serial ||
      ReadOnce(header.generation) != generation) {
    return false;
  }
  *capacity = ReadOnce(header.capacity);
  return *capacity <= frame.Size() - kFramePixelOffset;
}

}  // namespace

ReadResult FrameReceiver::ReadHeader(FrameInfo* info) {
  return Read(nullptr, nullptr, nullptr, info);
}

ReadResult FrameReceiver::ReadFrame(const FrameInfo* known, FrameConsumer consume, void* context,
                                    FrameInfo* info) {
  if (consume == nullptr) return ReadResult::Refused;
  return Read(known, consume, context, info);
}

void FrameReceiver::Disconnect() {
  sender.reset();
  frame.Close();
  mappedGeneration = 0;
}

ReadResult FrameReceiver::Locate() {
  if (!registry.Open()) {
    Disconnect();
    return ReadResult::NoSender;
  }
  if (sender && !registry.Holds(*sender)) Disconnect();
  if (sender && !IsProcessAlive(sender->owner)) {
    registry.SweepEndedSenders();
    Disconnect();
  }
  if (!sender) {
    sender = registry.Find(name);
    if (!sender) return ReadResult::NoSender;
  }
  const uint64_t generation = registry.CurrentGeneration(*sender);
  if (generation == 0) {
    if (!registry.Holds(*sender)) {
      Disconnect();
      return ReadResult::NoSender;
    }
    frame.Close();
    mappedGeneration = 0;
    return ReadResult::NoFrame;
  }
  if (generation != mappedGeneration || !frame.IsValid()) {
    frame = platform::SharedMemory::Open(FrameObjectName(name, generation));
    mappedGeneration = frame.IsValid() ? generation : 0;
    if (!frame.IsValid()) return ReadResult::NoFrame;
  }
  return ReadResult::Frame;
}

ReadResult FrameReceiver::Read(const FrameInfo* known, FrameConsumer consume, void* context,
                               FrameInfo* info) {
  const ReadResult located = Locate();
  if (located != ReadResult::Frame) return located;
  const auto deadline =
      std::chrono::steady_clock::now() + (consume != nullptr ? kFrameWait : kHeaderWait);
  const auto& header = *static_cast<const FrameHeader*>(frame.Data());
  const unsigned char* source = static_cast<const unsigned char*>(frame.Data()) + kFramePixelOffset;
  int copies = 0;
  for (;;) {
    uint64_t frameCapacity = 0;
    if (!FixedFieldsValid(frame, sender->serial, mappedGeneration, &frameCapacity)) {
      return ReadResult::NoFrame;
    }
    const uint64_t before = header.sequence.load(std::memory_order_acquire);
    if ((before & 1) == 0) {
      FrameInfo seen;
      seen.serial = sender->serial;
      seen.frameNumber = header.frameNumber.load(std::memory_order_relaxed);
      seen.width = header.width.load(std::memory_order_relaxed);
      seen.height = header.height.load(std::memory_order_relaxed);
      const uint32_t format = header.format.load(std::memory_order_relaxed);
      const uint64_t bytes = FrameBytes(seen.width, seen.height);
      ReadResult result = ReadResult::Frame;
      if (bytes == 0 || format != kFormatBgra || bytes > frameCapacity) {
        result = ReadResult::NoFrame;
      } else if (known != nullptr && known->serial == seen.serial &&
                 known->frameNumber == seen.frameNumber) {
        result = ReadResult::Unchanged;
      } else if (consume != nullptr) {
        // A refusal counts only for a frame that was whole: it may rest on a torn size.
        if (!consume(context, source, seen.width, seen.height)) result = ReadResult::Refused;
        ++copies;
      }
      std::atomic_thread_fence(std::memory_order_acquire);
      if (header.sequence.load(std::memory_order_relaxed) == before) {
        *info = seen;
        return result;
      }
      if (copies >= kMaxCopies) return ReadResult::Torn;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      return copies > 0 ? ReadResult::Torn : ReadResult::Busy;
    }
    std::this_thread::yield();
  }
}

}  // namespace spout
