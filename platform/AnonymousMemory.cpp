// What both systems share of the unnamed shared memory: one owner, moved, closed once.
#include "platform/AnonymousMemory.h"

#include <utility>

namespace platform {

AnonymousMemory::~AnonymousMemory() {
  Close();
}

AnonymousMemory::AnonymousMemory(AnonymousMemory&& other) noexcept
    : data(std::exchange(other.data, nullptr)),
      size(std::exchange(other.size, 0)),
      handle(std::exchange(other.handle, -1)) {}

AnonymousMemory& AnonymousMemory::operator=(AnonymousMemory&& other) noexcept {
  if (this != &other) {
    Close();
    data = std::exchange(other.data, nullptr);
    size = std::exchange(other.size, 0);
    handle = std::exchange(other.handle, -1);
  }
  return *this;
}

}  // namespace platform
