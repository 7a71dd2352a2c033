// Frame objects on Linux: sealed memfds, opened by receivers through the owner's /proc entry.
#include "spout/transport/FrameObject.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

namespace spout {
namespace {

constexpr unsigned int kSizeSeals = F_SEAL_SHRINK | F_SEAL_GROW;
// The generation's low bits hold the descriptor, the rest the random number.
constexpr int kDescriptorBits = 24;
constexpr uint64_t kDescriptorMask = (1ull << kDescriptorBits) - 1;

}  // namespace

FrameObject FrameObject::Create(const FrameObjectKey& key, size_t bytes) {
  FrameObject object;
  const uint64_t random = key.generation << kDescriptorBits;
  if (bytes == 0 || random == 0) return object;
  const int fd = memfd_create("pres-frame", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  if (fd < 0) return object;
  void* mapped = MAP_FAILED;
  if (static_cast<uint64_t>(fd) <= kDescriptorMask && fchmod(fd, 0600) == 0 &&
      ftruncate(fd, static_cast<off_t>(bytes)) == 0 &&
      fcntl(fd, F_ADD_SEALS, kSizeSeals | F_SEAL_SEAL) == 0) {
    mapped = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  }
  if (mapped == MAP_FAILED) {
    close(fd);
    return object;
  }
  object.data = static_cast<unsigned char*>(mapped);
  object.size = bytes;
  object.descriptor = fd;
  object.generation = random | static_cast<uint64_t>(fd);
  return object;
}

FrameObject FrameObject::Open(const FrameObjectKey& key, uint32_t ownerPid) {
  FrameObject object;
  if (ownerPid == 0 || key.generation == 0) return object;
  char path[48];
  std::snprintf(path, sizeof path, "/proc/%u/fd/%u", static_cast<unsigned>(ownerPid),
                static_cast<unsigned>(key.generation & kDescriptorMask));
  // Non-blocking: the number may name a pipe or a device of the owner by now, never a frame.
  const int fd = open(path, O_RDWR | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return object;
  struct stat status {};
  const int seals = fcntl(fd, F_GET_SEALS);
  if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_uid != geteuid() ||
      status.st_size <= 0 || seals < 0 || (static_cast<unsigned int>(seals) & F_SEAL_SHRINK) == 0) {
    close(fd);
    return object;
  }
  const size_t bytes = static_cast<size_t>(status.st_size);
  void* mapped = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  close(fd);
  if (mapped == MAP_FAILED) return object;
  object.data = static_cast<unsigned char*>(mapped);
  object.size = bytes;
  object.generation = key.generation;
  return object;
}

void FrameObject::Close() {
  if (data != nullptr) munmap(data, size);
  if (descriptor >= 0) close(descriptor);
  data = nullptr;
  size = 0;
  generation = 0;
  descriptor = -1;
}

}  // namespace spout
