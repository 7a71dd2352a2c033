// Named-event ownership, the same on every system; the events themselves are in
// posix/NamedEvent.cpp and win32/NamedEvent.cpp.
#include "platform/NamedEvent.h"

#include <utility>

namespace platform {

NamedEvent::~NamedEvent() {
  Close();
}

NamedEvent::NamedEvent(NamedEvent&& other) noexcept
    : handle(std::exchange(other.handle, nullptr)) {}

NamedEvent& NamedEvent::operator=(NamedEvent&& other) noexcept {
  if (this != &other) {
    Close();
    handle = std::exchange(other.handle, nullptr);
  }
  return *this;
}

}  // namespace platform
