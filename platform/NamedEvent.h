// Named events shared between processes of the user's session, with Windows semantics:
// manual reset (stays signalled until reset) or auto reset (one waiter takes the signal).
// win32: CreateEventW/OpenEventW. posix: a 0600 shared-memory object holding a
// process-shared mutex and condition variable; the name maps to a safe object name.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

enum class WaitResult { Signalled, TimedOut, Failed };

class NamedEvent {
 public:
  NamedEvent() = default;
  ~NamedEvent();
  NamedEvent(NamedEvent&& other) noexcept;
  NamedEvent& operator=(NamedEvent&& other) noexcept;
  NamedEvent(const NamedEvent&) = delete;
  NamedEvent& operator=(const NamedEvent&) = delete;

  // Creates the event not signalled, or opens the existing one of that name.
  static NamedEvent Create(const std::string& name, bool manualReset);
  // Opens an existing event; invalid when there is none.
  static NamedEvent Open(const std::string& name);

  bool IsValid() const { return handle != nullptr; }
  bool Set();
  bool Reset();
  WaitResult Wait(uint32_t timeoutMilliseconds);
  void Close();

 private:
  void* handle = nullptr;
};

}  // namespace platform
