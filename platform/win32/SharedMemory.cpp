// Named shared memory on win32: a page-file backed mapping in the session's local namespace.
// A section keeps its size while any view of it lives, so the view is read and written directly.
#include "platform/SharedMemory.h"

#include <windows.h>

#include <cstring>

#include "platform/detail/SafeObjectName.h"
#include "platform/win32/WideString.h"

namespace platform {

namespace {

size_t RegionSize(const void* view) {
  MEMORY_BASIC_INFORMATION info{};
  return VirtualQuery(view, &info, sizeof info) == sizeof info ? info.RegionSize : 0;
}

}  // namespace

SharedMemory SharedMemory::CreateOrOpen(const std::string& name, size_t size, bool* created) {
  if (created != nullptr) {
    *created = false;
  }
  SharedMemory memory;
  if (size == 0) {
    return memory;
  }
  const std::wstring objectName = WideFromUtf8(SafeObjectName(name));
  const uint64_t size64 = size;
  SetLastError(ERROR_SUCCESS);
  memory.mapping = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE,
                                      static_cast<DWORD>(size64 >> 32), static_cast<DWORD>(size64),
                                      objectName.c_str());
  const bool existed = GetLastError() == ERROR_ALREADY_EXISTS;
  if (memory.mapping == nullptr) {
    return memory;
  }
  memory.data = MapViewOfFile(memory.mapping, FILE_MAP_ALL_ACCESS, 0, 0, existed ? 0 : size);
  if (memory.data == nullptr) {
    memory.Close();
    return memory;
  }
  memory.size = existed ? RegionSize(memory.data) : size;
  if (created != nullptr) {
    *created = !existed;
  }
  return memory;
}

SharedMemory SharedMemory::Open(const std::string& name) {
  SharedMemory memory;
  memory.mapping =
      OpenFileMappingW(FILE_MAP_ALL_ACCESS, FALSE, WideFromUtf8(SafeObjectName(name)).c_str());
  if (memory.mapping == nullptr) {
    return memory;
  }
  memory.data = MapViewOfFile(memory.mapping, FILE_MAP_ALL_ACCESS, 0, 0, 0);
  if (memory.data == nullptr) {
    memory.Close();
    return memory;
  }
  memory.size = RegionSize(memory.data);
  return memory;
}

void SharedMemory::Remove(const std::string&) {}

size_t SharedMemory::CurrentSize() const {
  return size;
}

bool SharedMemory::Read(size_t offset, void* into, size_t bytes) const {
  if (!Within(offset, bytes)) {
    return false;
  }
  std::memcpy(into, static_cast<const unsigned char*>(data) + offset, bytes);
  return true;
}

bool SharedMemory::Write(size_t offset, const void* from, size_t bytes) const {
  if (!Within(offset, bytes)) {
    return false;
  }
  std::memcpy(static_cast<unsigned char*>(data) + offset, from, bytes);
  return true;
}

void SharedMemory::Close() {
  if (data != nullptr) {
    UnmapViewOfFile(data);
  }
  if (mapping != nullptr) {
    CloseHandle(mapping);
  }
  data = nullptr;
  size = 0;
  mapping = nullptr;
}

std::string SafeObjectName(const std::string& name) {
  return detail::BuildSafeObjectName("Local\\pres.", name);
}

}  // namespace platform
