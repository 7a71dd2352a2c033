// Follows the sender of one exact name: finds it in the registry, notices when its process
// has ended or its slot changed hands, maps its current frame object and takes frames under
// the sequence lock. Everything read from shared memory is checked first; an object that
// does not hold a well-formed frame of this sender gives NoFrame, never a read outside it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/SharedMemory.h"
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
  Busy,       // the writer stayed in the middle of a frame; the consumer was not called
  Torn,       // every frame the consumer took was overwritten meanwhile: it holds no whole one
  Refused,    // the consumer refused the frame
};

// Takes the pixels of a frame while they are read from shared memory: they must be used
// before it returns. False refuses them. May run again when the frame changed meanwhile.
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
  ReadResult Locate();
  // Without a consumer only the header is read, and the writer is hardly waited for.
  ReadResult Read(const FrameInfo* known, FrameConsumer consume, void* context, FrameInfo* info);
  void Disconnect();

  std::string name;
  Registry registry;
  std::optional<SenderRef> sender;
  platform::SharedMemory frame;
  uint64_t mappedGeneration = 0;
};

}  // namespace spout
