// Follows the sender of one exact name: finds it in the registry, notices when its process
// has ended or its slot changed hands, maps its current frame object and takes its published
// slot. Everything read from shared memory is checked first; an object that does not hold a
// well-formed frame of this sender gives NoFrame, never a read outside it. A steady read
// (same sender, same frame object) makes no heap allocation.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/SharedMemory.h"
#include "spout/transport/ProcessIdentity.h"
#include "spout/transport/Registry.h"

namespace spout {

struct FrameInfo {
  uint64_t serial = 0;  // the sender's registration
  uint64_t frameNumber = 0;
  uint32_t width = 0;
  uint32_t height = 0;
};

enum class ReadResult {
  Frame,      // the consumer took a whole frame (or, for ReadHeader, it is described)
  Unchanged,  // the newest frame is the one the caller already has
  NoSender,   // no live sender of that name
  NoFrame,    // the sender has no well-formed frame
  Busy,       // the writer stayed in the middle of publishing; the consumer was not called
  Torn,       // the consumer took a frame that was overwritten meanwhile and no whole one after
  Refused,    // the consumer refused the frame
};

// Takes the pixels of a frame while they are read: they must be used before it returns.
// False refuses them. It is called a second time, with a private copy of a newer frame, when
// the writer overwrote the first one while it was being taken.
using FrameConsumer = bool (*)(void* context, const unsigned char* pixels, uint32_t width,
                               uint32_t height);

class FrameReceiver {
 public:
  explicit FrameReceiver(std::string name) : name(std::move(name)) {}

  // Size and number of the newest frame, without its pixels; hardly waits for the writer.
  ReadResult ReadHeader(FrameInfo* info);
  // Hands the newest frame to `consume`, unless it is `known`; `info` describes it.
  ReadResult ReadFrame(const FrameInfo* known, FrameConsumer consume, void* context,
                       FrameInfo* info);

 private:
  // The published frame as one consistent look at the header showed it.
  struct Published {
    FrameInfo info;
    uint32_t slot = 0;
    uint64_t slotSequence = 0;
    const unsigned char* pixels = nullptr;
  };

  ReadResult Locate();
  ReadResult ReadPublished(Published* published) const;
  bool SlotUnchanged(const Published& published) const;
  // After the writer overtook a consumer: a validated private copy of the newest frame.
  ReadResult ConsumeStableCopy(FrameConsumer consume, void* context, FrameInfo* info);
  bool EnsureStableBytes(uint64_t bytes);
  void Disconnect();

  std::string name;
  Registry registry;
  std::optional<SenderRef> sender;
  ProcessWatch owner;
  platform::SharedMemory frame;
  uint64_t mappedGeneration = 0;
  std::unique_ptr<unsigned char[]> stable;
  uint64_t stableBytes = 0;
};

}  // namespace spout
