// One named sender: its registration and the frame object of its current size generation.
// A frame goes into a slot that is not published and is then published under the header's
// sequence lock, so the published slot stays whole while readers take it. A larger frame first
// gets a new frame object under a new generation name, filled and published completely before
// the registry points to it, so a reader sees either the old size with its pixels or the new
// one with its. A frame object whose header something overwrote is replaced by a new
// generation; frame objects cannot change size (see FrameObject), so pixels are copied
// straight into the mapping.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "spout/transport/FrameObject.h"
#include "spout/transport/Registry.h"

namespace spout {

class FrameSender {
 public:
  // Claims `name` in the registry of `space`; null when another live sender holds it or the
  // registry is unusable.
  static std::unique_ptr<FrameSender> Create(const std::string& name,
                                             const std::string& space = kProductSpace);
  // Unregisters and closes the frame object.
  ~FrameSender();
  FrameSender(const FrameSender&) = delete;
  FrameSender& operator=(const FrameSender&) = delete;

  // Publishes width x height BGRA pixels (rows top first, or bottom first when `flipRows`).
  // False for sizes FrameBytes refuses, or when no frame object could be made.
  bool Send(const unsigned char* pixels, uint32_t width, uint32_t height, bool flipRows);

 private:
  FrameSender(std::string name, const std::string& space, SenderRef registration);
  bool EnsureRegistered();
  // A new, empty frame object of `bytes` pixel bytes under a fresh random generation.
  bool CreateGeneration(uint64_t bytes, FrameObject* object);
  // Fills the unpublished slot (of `slotBytes`) of `object`, then publishes it; false when
  // its header is no longer the one it was made with.
  uint32_t MarkFreeSlot(FrameHeader& header);
  bool WriteFrame(const FrameObject& object, uint64_t slotBytes, const unsigned char* pixels,
                  uint32_t width, uint32_t height, bool flipRows);

  std::string name;
  Registry registry;
  SenderRef registration;
  FrameObject frame;
  uint64_t capacity = 0;  // of one slot
  // Our own copies: nothing the sender writes depends on what it could read back.
  struct ObjectState {
    uint64_t sequence = 0;
    uint64_t slotSequence[kFrameSlots] = {};
    uint32_t publishedSlot = kFrameSlots - 1;  // so that the first frame goes into slot 0
  };
  ObjectState state;  // of the current frame object
  uint64_t frameNumber = 0;
};

}  // namespace spout
