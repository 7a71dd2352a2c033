// Frame-object ownership, the same on every system; making and opening are in
// posix/FrameObject.cpp and win32/FrameObject.cpp.
#include "spout/transport/FrameObject.h"

#include <utility>

namespace spout {

FrameObject::FrameObject(FrameObject&& other) noexcept
    : data(std::exchange(other.data, nullptr)),
      size(std::exchange(other.size, 0)),
      generation(std::exchange(other.generation, 0)),
      descriptor(std::exchange(other.descriptor, -1)),
      section(std::move(other.section)) {}

FrameObject& FrameObject::operator=(FrameObject&& other) noexcept {
  if (this != &other) {
    Close();
    data = std::exchange(other.data, nullptr);
    size = std::exchange(other.size, 0);
    generation = std::exchange(other.generation, 0);
    descriptor = std::exchange(other.descriptor, -1);
    section = std::move(other.section);
  }
  return *this;
}

}  // namespace spout
