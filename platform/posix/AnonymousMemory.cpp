// Shared memory without a name on posix: a memfd (close-on-exec; the child gets it only through
// ChildProcess), mapped shared.
#include "platform/AnonymousMemory.h"

#include <sys/mman.h>
#include <unistd.h>

namespace platform {
namespace {

void* MapShared(int fd, size_t bytes) {
  void* address = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  return address == MAP_FAILED ? nullptr : address;
}

}  // namespace

AnonymousMemory AnonymousMemory::Create(size_t bytes) {
  AnonymousMemory memory;
  if (bytes == 0) return memory;
  const int fd = memfd_create("pages", MFD_CLOEXEC);
  if (fd < 0) return memory;
  memory.handle = fd;
  if (ftruncate(fd, static_cast<off_t>(bytes)) != 0) return AnonymousMemory();
  memory.data = MapShared(fd, bytes);
  if (memory.data == nullptr) return AnonymousMemory();
  memory.size = bytes;
  return memory;
}

AnonymousMemory AnonymousMemory::FromHandleText(const std::string& text, size_t bytes) {
  AnonymousMemory memory;
  const intptr_t fd = HandleFromText(text);
  if (fd < 0 || bytes == 0) return memory;
  memory.handle = fd;
  // A descriptor shorter than the parent said is refused rather than read past its end.
  const off_t end = lseek(static_cast<int>(fd), 0, SEEK_END);
  if (end < 0 || static_cast<size_t>(end) < bytes) return AnonymousMemory();
  memory.data = MapShared(static_cast<int>(fd), bytes);
  if (memory.data == nullptr) return AnonymousMemory();
  memory.size = bytes;
  return memory;
}

HandleForChild AnonymousMemory::ChildHandle() const {
  return HandleForChild{handle};
}

void AnonymousMemory::Close() {
  if (data != nullptr) munmap(data, size);
  if (handle >= 0) close(static_cast<int>(handle));
  data = nullptr;
  size = 0;
  handle = -1;
}

}  // namespace platform
