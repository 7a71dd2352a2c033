// Named events shared between processes of the user's session, with Windows semantics:
// manual reset (stays signalled until reset) or auto reset (one waiter takes the signal).
// win32: CreateEventW/OpenEventW. posix (Linux): a 0600 file in the user's private directory
// holding futex words and no lock, so Set and Reset never wait and Wait never waits past its
// timeout, whatever another process does to the object; the name maps to a safe file name.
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

  // Creates the event not signalled, or opens the existing one of that name (whose reset kind
  // and state then stay as they are). Invalid when the name belongs to another kind of object.
  static NamedEvent Create(const std::string& name, bool manualReset);
  // Opens an existing event; invalid when there is none.
  static NamedEvent Open(const std::string& name);

  bool IsValid() const { return handle != nullptr; }
  bool Set();
  bool Reset();
  // Waits up to `timeoutMilliseconds` (UINT32_MAX: no limit); 0 only tests the state.
  WaitResult Wait(uint32_t timeoutMilliseconds);
  void Close();

 private:
  void* handle = nullptr;
};

// The system object behind the event name: posix, the file in the private directory ("event."
// and the name's bytes, every byte outside [A-Za-z0-9._-] written as %XX, cut with a hash
// suffix when too long), empty when there is no private directory; win32, the name itself.
std::string NamedEventObjectName(const std::string& name);

}  // namespace platform
