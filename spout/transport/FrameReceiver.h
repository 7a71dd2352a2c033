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
  Frame,           // the frame was copied (or, for ReadHeader, described)
  Unchanged,       // the newest frame is the one the caller already has
  NoSender,        // no live sender of that name
  NoFrame,         // the sender has no well-formed frame
  Busy,            // the writer kept the frame changing beyond the bounded retries
  BufferTooSmall,  // `info` gives the size needed
};

class FrameReceiver {
 public:
  explicit FrameReceiver(std::string name) : name(std::move(name)) {}

  // Size and number of the newest frame, without its pixels; does not wait for the writer.
  ReadResult ReadHeader(FrameInfo* info);
  // Copies the newest frame into `pixels` (rows reversed when `flipRows`), unless it is
  // `known`. `info` describes what was copied or, on BufferTooSmall, what would be.
  ReadResult ReadFrame(const FrameInfo* known, unsigned char* pixels, uint64_t capacity,
                       bool flipRows, FrameInfo* info);

 private:
  ReadResult Locate();
  // Without `copyPixels` only the header is read, and the writer is hardly waited for.
  ReadResult Read(const FrameInfo* known, unsigned char* pixels, uint64_t capacity,
                  bool flipRows, bool copyPixels, FrameInfo* info);
  void Disconnect();

  std::string name;
  Registry registry;
  std::optional<SenderRef> sender;
  platform::SharedMemory frame;
  uint64_t mappedGeneration = 0;
};

}  // namespace spout
