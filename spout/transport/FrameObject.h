// The memory of one frame object, mapped once, and the generation number that the registry
// publishes for it. posix: a memfd sealed against shrinking and growing, so no process can cut
// it under a mapping, and it has no name to take or replace: receivers open it through
// /proc/<owner>/fd/<descriptor>, which no other user may enter; the generation is the random
// number and the descriptor. win32: a section of the session's local namespace under
// FrameObjectName with the random number as generation (a section cannot shrink).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/SharedMemory.h"

namespace spout {

// Which frame object: its sender's space and name, and a random number (Create) or the
// generation its owner published (Open).
struct FrameObjectKey {
  const std::string& space;
  const std::string& senderName;
  uint64_t generation;
};

class FrameObject {
 public:
  FrameObject() = default;
  ~FrameObject() { Close(); }
  FrameObject(FrameObject&& other) noexcept;
  FrameObject& operator=(FrameObject&& other) noexcept;
  FrameObject(const FrameObject&) = delete;
  FrameObject& operator=(const FrameObject&) = delete;

  // A new object of `bytes` zeroed bytes, writable; invalid when none could be made (win32:
  // also when some object already holds the name).
  static FrameObject Create(const FrameObjectKey& key, size_t bytes);
  // The object its owner published (readers mark in it what they copy); invalid when it is not
  // there or not one that can be mapped safely (posix: not a regular file of ours sealed against
  // shrinking).
  static FrameObject Open(const FrameObjectKey& key, uint32_t ownerPid);

  bool IsValid() const { return data != nullptr; }
  unsigned char* Data() const { return data; }
  size_t Size() const { return size; }
  // What the registry publishes: with the owner's process id, what Open needs; never 0.
  uint64_t Generation() const { return generation; }
  void Close();

 private:
  unsigned char* data = nullptr;
  size_t size = 0;
  uint64_t generation = 0;
  int descriptor = -1;             // posix
  platform::SharedMemory section;  // win32
};

}  // namespace spout
