// Named shared memory on posix: a mode-0600 shm_open object of the user, mapped shared.
#include "platform/SharedMemory.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "platform/detail/SafeObjectName.h"

namespace platform {

namespace {

constexpr mode_t kOwnerOnly = 0600;

// A creator sizes its object right after shm_open; an opener that comes in between sees 0
// bytes and waits this long at most for the size to appear.
constexpr int kSizePolls = 200;
constexpr long kSizePollNanoseconds = 1000000;

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd(fd) {}
  ~FileDescriptor() {
    if (fd >= 0) {
      close(fd);
    }
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd; }

 private:
  int fd;
};

bool IsOwnPrivateObject(const struct stat& status) {
  return status.st_uid == geteuid() && (status.st_mode & 07777) == kOwnerOnly;
}

// The object's size once its creator has set it; 0 when it stays empty or fstat fails.
size_t WaitForObjectSize(int fd, struct stat& status) {
  for (int poll = 0; poll < kSizePolls; ++poll) {
    if (fstat(fd, &status) != 0) {
      return 0;
    }
    if (status.st_size > 0) {
      return static_cast<size_t>(status.st_size);
    }
    const timespec pause{0, kSizePollNanoseconds};
    nanosleep(&pause, nullptr);
  }
  return 0;
}

void* MapShared(int fd, size_t size) {
  void* address = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  return address == MAP_FAILED ? nullptr : address;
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
  const std::string objectName = SafeObjectName(name);
  FileDescriptor fd(shm_open(objectName.c_str(), O_RDWR | O_CREAT | O_EXCL, kOwnerOnly));
  if (fd.get() < 0) {
    if (errno == EEXIST) {
      return Open(name);
    }
    return memory;
  }
  // The umask may have narrowed the mode, which would make our own opens refuse it.
  if (fchmod(fd.get(), kOwnerOnly) != 0 || ftruncate(fd.get(), static_cast<off_t>(size)) != 0) {
    shm_unlink(objectName.c_str());
    return memory;
  }
  memory.data = MapShared(fd.get(), size);
  if (memory.data == nullptr) {
    shm_unlink(objectName.c_str());
    return memory;
  }
  memory.size = size;
  if (created != nullptr) {
    *created = true;
  }
  return memory;
}

SharedMemory SharedMemory::Open(const std::string& name) {
  SharedMemory memory;
  FileDescriptor fd(shm_open(SafeObjectName(name).c_str(), O_RDWR, 0));
  if (fd.get() < 0) {
    return memory;
  }
  struct stat status {};
  if (fstat(fd.get(), &status) != 0 || !IsOwnPrivateObject(status)) {
    return memory;
  }
  const size_t objectSize = WaitForObjectSize(fd.get(), status);
  if (objectSize == 0) {
    return memory;
  }
  memory.data = MapShared(fd.get(), objectSize);
  if (memory.data != nullptr) {
    memory.size = objectSize;
  }
  return memory;
}

void SharedMemory::Remove(const std::string& name) {
  shm_unlink(SafeObjectName(name).c_str());
}

void SharedMemory::Close() {
  if (data != nullptr) {
    munmap(data, size);
  }
  data = nullptr;
  size = 0;
}

std::string SafeObjectName(const std::string& name) {
  return detail::BuildSafeObjectName("/pres.", name);
}

}  // namespace platform
