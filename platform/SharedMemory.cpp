// Shared-memory ownership, the same on every system; mapping and unmapping are in
// posix/SharedMemory.cpp and win32/SharedMemory.cpp.
#include "platform/SharedMemory.h"

#include <utility>

namespace platform {

SharedMemory::~SharedMemory() {
  Close();
}

SharedMemory::SharedMemory(SharedMemory&& other) noexcept
    : data(std::exchange(other.data, nullptr)),
      size(std::exchange(other.size, 0)),
      mapping(std::exchange(other.mapping, nullptr)),
      descriptor(std::exchange(other.descriptor, -1)) {}

SharedMemory& SharedMemory::operator=(SharedMemory&& other) noexcept {
  if (this != &other) {
    Close();
    data = std::exchange(other.data, nullptr);
    size = std::exchange(other.size, 0);
    mapping = std::exchange(other.mapping, nullptr);
    descriptor = std::exchange(other.descriptor, -1);
  }
  return *this;
}

}  // namespace platform
