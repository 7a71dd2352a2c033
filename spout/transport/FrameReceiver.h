// Follows the sender of one exact name: finds it in the registry, notices when its process
// has ended or its slot changed hands, maps its current frame object and copies its published
// slot into a private buffer, at most one copy per call. It takes no lock and waits for no
// other process beyond kPublishWait. Frame objects cannot change size (see FrameObject), so it
// reads them through their mapping, and it checks everything it reads: an object that does
// not hold a well-formed frame of this sender gives NoFrame, never a read outside it. A steady
// read (same sender, same size) makes no heap allocation.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "spout/transport/FrameObject.h"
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
  Torn,       // the writer overwrote the copy while it was taken; the consumer was not called
  Refused,    // the consumer refused the frame
};

// Takes a whole frame's pixels, a private copy to be used before it returns; false refuses it.
using FrameConsumer = bool (*)(void* context, const unsigned char* pixels, uint32_t width,
                               uint32_t height);

class FrameReceiver {
 public:
  explicit FrameReceiver(std::string name, std::string space = kProductSpace)
      : name(std::move(name)), registry(std::move(space)) {}

  // Size and number of the newest frame, without its pixels.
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
    size_t pixelOffset = 0;
  };

  ReadResult Locate();
  ReadResult ReadPublished(Published* published) const;
  bool SlotUnchanged(const Published& published) const;
  // The published frame's pixels into `copy`: Frame when they stayed whole meanwhile.
  ReadResult CopyPublished(const Published& published);
  bool EnsureCopyBytes(uint64_t bytes);
  void Disconnect();

  std::string name;
  Registry registry;
  std::optional<SenderRef> sender;
  ProcessWatch owner;
  FrameObject frame;
  std::unique_ptr<unsigned char[]> copy;
  uint64_t copyBytes = 0;
};

}  // namespace spout
