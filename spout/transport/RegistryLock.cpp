// Ownership of the registry lock, the same on every system; Bind, Acquire, Release and Close
// are in the system's file.
#include "spout/transport/RegistryLock.h"

#include <utility>

namespace spout {

RegistryLock::~RegistryLock() {
  Close();
}

RegistryLock::RegistryLock(RegistryLock&& other) noexcept
    : handle(std::exchange(other.handle, nullptr)) {}

RegistryLock& RegistryLock::operator=(RegistryLock&& other) noexcept {
  if (this != &other) {
    Close();
    handle = std::exchange(other.handle, nullptr);
  }
  return *this;
}

}  // namespace spout
