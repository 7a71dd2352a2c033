// Named shared memory on posix: a mode-0600 file in the user's private directory (on tmpfs),
// mapped shared. The descriptor stays open so that reads and writes can go through it instead
// of the mapping.
#include "platform/SharedMemory.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/detail/SafeObjectName.h"
#include "platform/posix/PrivateDirectory.h"

namespace platform {

namespace {

constexpr mode_t kOwnerOnly = 0600;

// Closes the descriptor unless it was handed on.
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
  int release() {
    const int kept = fd;
    fd = -1;
    return kept;
  }

 private:
  int fd;
};

// Moves all `bytes` through pread or pwrite, retrying interrupted and short transfers; false
// at the object's end (it was shrunk) or on an error.
template <typename Byte, typename Transfer>
bool TransferAll(Byte* buffer, size_t bytes, size_t offset, Transfer transfer) {
  for (size_t done = 0; done < bytes;) {
    const ssize_t moved = transfer(buffer + done, bytes - done, static_cast<off_t>(offset + done));
    if (moved < 0 && errno == EINTR) {
      continue;
    }
    if (moved <= 0) {
      return false;
    }
    done += static_cast<size_t>(moved);
  }
  return true;
}

bool IsOwnPrivateObject(const struct stat& status) {
  return S_ISREG(status.st_mode) && status.st_uid == geteuid() &&
         (status.st_mode & 07777) == kOwnerOnly;
}

void* MapShared(int fd, size_t size) {
  void* address = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  return address == MAP_FAILED ? nullptr : address;
}

// Opens our own object of that name. `expected` non-zero: exactly that many bytes are mapped,
// whatever the object's own size, and a shorter object (one whose creator died between
// creating and sizing it, or one shrunk since) is first grown to that size; a larger one is
// left as it is. Zero: the object's own size is mapped.
bool OpenExisting(const std::string& objectName, size_t expected, void** data, size_t* size,
                  int* descriptor) {
  if (objectName.empty()) {
    return false;
  }
  FileDescriptor fd(open(objectName.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
  if (fd.get() < 0) {
    return false;
  }
  struct stat status {};
  if (fstat(fd.get(), &status) != 0 || !IsOwnPrivateObject(status)) {
    return false;
  }
  size_t objectSize = static_cast<size_t>(status.st_size);
  if (expected != 0) {
    // Growing never shortens: a creator sizing the object meanwhile gives it the same size.
    if (objectSize < expected && ftruncate(fd.get(), static_cast<off_t>(expected)) != 0) {
      return false;
    }
    objectSize = expected;
  }
  if (objectSize == 0) {
    return false;
  }
  *data = MapShared(fd.get(), objectSize);
  if (*data == nullptr) {
    return false;
  }
  *size = objectSize;
  *descriptor = fd.release();
  return true;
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
  if (objectName.empty()) {
    return memory;
  }
  FileDescriptor fd(
      open(objectName.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, kOwnerOnly));
  if (fd.get() < 0) {
    if (errno == EEXIST) {
      OpenExisting(objectName, size, &memory.data, &memory.size, &memory.descriptor);
    }
    return memory;
  }
  // The umask may have narrowed the mode, which would make our own opens refuse it.
  if (fchmod(fd.get(), kOwnerOnly) != 0 || ftruncate(fd.get(), static_cast<off_t>(size)) != 0) {
    unlink(objectName.c_str());
    return memory;
  }
  memory.data = MapShared(fd.get(), size);
  if (memory.data == nullptr) {
    unlink(objectName.c_str());
    return memory;
  }
  memory.size = size;
  memory.descriptor = fd.release();
  if (created != nullptr) {
    *created = true;
  }
  return memory;
}

SharedMemory SharedMemory::Open(const std::string& name) {
  SharedMemory memory;
  OpenExisting(SafeObjectName(name), 0, &memory.data, &memory.size, &memory.descriptor);
  return memory;
}

void SharedMemory::Remove(const std::string& name) {
  const std::string objectName = SafeObjectName(name);
  if (!objectName.empty()) {
    unlink(objectName.c_str());
  }
}

size_t SharedMemory::CurrentSize() const {
  struct stat status {};
  if (data == nullptr || fstat(descriptor, &status) != 0 || status.st_size < 0) {
    return 0;
  }
  const size_t now = static_cast<size_t>(status.st_size);
  return now < size ? now : size;
}

bool SharedMemory::Read(size_t offset, void* into, size_t bytes) const {
  return Within(offset, bytes) &&
         TransferAll(static_cast<unsigned char*>(into), bytes, offset,
                     [this](unsigned char* at, size_t count, off_t position) {
                       return pread(descriptor, at, count, position);
                     });
}

bool SharedMemory::Write(size_t offset, const void* from, size_t bytes) const {
  return Within(offset, bytes) &&
         TransferAll(static_cast<const unsigned char*>(from), bytes, offset,
                     [this](const unsigned char* at, size_t count, off_t position) {
                       return pwrite(descriptor, at, count, position);
                     });
}

void SharedMemory::Close() {
  if (data != nullptr) {
    munmap(data, size);
  }
  if (descriptor >= 0) {
    close(descriptor);
  }
  data = nullptr;
  size = 0;
  descriptor = -1;
}

std::string SafeObjectName(const std::string& name) {
  const std::string directory = posix::PrivateDirectory();
  if (directory.empty()) {
    return "";
  }
  return directory + "/" + detail::BuildSafeObjectName("pres.", name);
}

}  // namespace platform
