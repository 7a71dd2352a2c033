// Shared memory without a name, for one child to map by inheritance: posix a memfd, win32 a
// page-file section without a name. No other process can open it.
#pragma once

#include <cstddef>
#include <string>

#include "platform/ChildProcess.h"

namespace platform {

class AnonymousMemory {
 public:
  AnonymousMemory() = default;
  ~AnonymousMemory();
  AnonymousMemory(AnonymousMemory&& other) noexcept;
  AnonymousMemory& operator=(AnonymousMemory&& other) noexcept;
  AnonymousMemory(const AnonymousMemory&) = delete;
  AnonymousMemory& operator=(const AnonymousMemory&) = delete;

  // `bytes` zeroed bytes, mapped here; invalid on failure. Pages take memory when first written.
  static AnonymousMemory Create(size_t bytes);
  // The child's side: the memory named by the handle text its parent gave it, `bytes` long.
  static AnonymousMemory FromHandleText(const std::string& text, size_t bytes);

  bool IsValid() const { return data != nullptr; }
  void* Data() const { return data; }
  size_t Size() const { return size; }
  HandleForChild ChildHandle() const;
  void Close();

 private:
  void* data = nullptr;
  size_t size = 0;
  intptr_t handle = -1;  // posix descriptor or win32 section handle
};

}  // namespace platform
