// Shared memory without a name on Windows: a page-file section (CreateFileMappingW without a
// name, not inheritable; ChildProcess lets it through to the one child), mapped here.
#include "platform/AnonymousMemory.h"

#include <windows.h>

namespace platform {

AnonymousMemory AnonymousMemory::Create(size_t bytes) {
  AnonymousMemory memory;
  if (bytes == 0) return memory;
  const uint64_t wide = bytes;
  HANDLE section =
      CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE,
                         static_cast<DWORD>(wide >> 32), static_cast<DWORD>(wide), nullptr);
  if (section == nullptr) return memory;
  memory.handle = reinterpret_cast<intptr_t>(section);
  memory.data = MapViewOfFile(section, FILE_MAP_ALL_ACCESS, 0, 0, bytes);
  if (memory.data == nullptr) return AnonymousMemory();
  memory.size = bytes;
  return memory;
}

AnonymousMemory AnonymousMemory::FromHandleText(const std::string& text, size_t bytes) {
  AnonymousMemory memory;
  const intptr_t value = HandleFromText(text);
  if (value < 0 || bytes == 0) return memory;
  memory.handle = value;
  // A section shorter than the parent said fails to map at that size.
  memory.data = MapViewOfFile(reinterpret_cast<HANDLE>(value), FILE_MAP_ALL_ACCESS, 0, 0, bytes);
  if (memory.data == nullptr) return AnonymousMemory();
  memory.size = bytes;
  return memory;
}

HandleForChild AnonymousMemory::ChildHandle() const {
  return HandleForChild{handle};
}

void AnonymousMemory::Close() {
  if (data != nullptr) UnmapViewOfFile(data);
  if (handle != -1) CloseHandle(reinterpret_cast<HANDLE>(handle));
  data = nullptr;
  size = 0;
  handle = -1;
}

}  // namespace platform
