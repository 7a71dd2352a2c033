// One named sender: its registration and the frame object of its current size generation.
// A frame is written under the header's sequence lock; a larger frame first gets a new
// frame object under a new generation name, filled completely before the registry points
// to it, so a reader sees either the old size with its pixels or the new one with its.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/SharedMemory.h"
#include "spout/transport/Registry.h"

namespace spout {

class FrameSender {
 public:
  // Claims `name`; null when another live sender holds it or the registry is unusable.
  static std::unique_ptr<FrameSender> Create(const std::string& name);
  // Unregisters and removes the frame objects.
  ~FrameSender();
  FrameSender(const FrameSender&) = delete;
  FrameSender& operator=(const FrameSender&) = delete;

  // Publishes width x height BGRA pixels (rows top first, or bottom first when `flipRows`).
  // False for sizes FrameBytes refuses, or when no frame object could be made.
  bool Send(const unsigned char* pixels, uint32_t width, uint32_t height, bool flipRows);

 private:
  FrameSender(std::string name, SenderRef registration);
  bool EnsureRegistered();
  // A new, empty frame object of `bytes` pixel bytes under a fresh generation name.
  bool CreateGeneration(uint64_t bytes, platform::SharedMemory* object, uint64_t* created);
  void WriteFrame(const platform::SharedMemory& object, const unsigned char* pixels, uint32_t width,
                  uint32_t height, bool flipRows);
  void DropFrameObject();

  std::string name;
  Registry registry;
  SenderRef registration;
  platform::SharedMemory frame;
  uint64_t generation = 0;
  uint64_t capacity = 0;
  // Our own copies: nothing the sender writes depends on what it could read back.
  uint64_t sequence = 0;  // of the current frame object
  uint64_t frameNumber = 0;
};

}  // namespace spout
