// A look into the transport's shared objects from outside, for the tests that check what a
// sender leaves behind or that damage its objects on purpose.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#include "platform/SharedMemory.h"
#include "spout/transport/SharedLayout.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#endif

namespace spout_test {

class RegistryView {
 public:
  explicit RegistryView(const std::string& space = spout::kProductSpace)
      : memory(platform::SharedMemory::Open(spout::RegistryObjectName(space))),
        data(memory.Size() >= sizeof(spout::RegistryData)
                 ? static_cast<spout::RegistryData*>(memory.Data())
                 : nullptr) {}

  bool IsValid() const { return data != nullptr; }

  // The slot registered under `name`; null when there is none.
  spout::RegistrySlot* SlotOf(const std::string& name) const {
    if (data == nullptr) return nullptr;
    for (spout::RegistrySlot& slot : data->slots) {
      if (slot.serial.load() != 0 && slot.nameLength == name.size() &&
          std::memcmp(slot.name, name.data(), name.size()) == 0) {
        return &slot;
      }
    }
    return nullptr;
  }

  uint64_t GenerationOf(const std::string& name) const {
    const spout::RegistrySlot* slot = SlotOf(name);
    return slot != nullptr ? slot->generation.load() : 0;
  }

  spout::RegistryData* Data() const { return data; }

 private:
  platform::SharedMemory memory;
  spout::RegistryData* data;
};

// The current frame object of a registered sender, writable, as another process of the user
// could open it.
class FrameView {
 public:
  FrameView(const spout::RegistrySlot& slot, const std::string& name,
            const std::string& space = spout::kProductSpace) {
    const uint64_t generation = slot.generation.load();
#ifdef _WIN32
    section = platform::SharedMemory::Open(spout::FrameObjectName(name, generation, space));
    data = section.Data();
    size = section.Size();
#else
    (void)name;
    (void)space;
    char path[48];
    std::snprintf(path, sizeof path, "/proc/%u/fd/%u", static_cast<unsigned>(slot.ownerPid.load()),
                  static_cast<unsigned>(generation & 0xFFFFFF));
    const int fd = open(path, O_RDWR | O_CLOEXEC | O_NONBLOCK);
    struct stat status {};
    if (fd < 0) return;
    if (fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0) {
      void* mapped = mmap(nullptr, static_cast<size_t>(status.st_size), PROT_READ | PROT_WRITE,
                          MAP_SHARED, fd, 0);
      if (mapped != MAP_FAILED) {
        data = mapped;
        size = static_cast<size_t>(status.st_size);
      }
    }
    close(fd);
#endif
  }
  ~FrameView() {
#ifndef _WIN32
    if (data != nullptr) munmap(data, size);
#endif
  }
  FrameView(const FrameView&) = delete;
  FrameView& operator=(const FrameView&) = delete;

  bool IsValid() const {
    return data != nullptr && size >= spout::kFramePixelOffset;
  }
  void* Data() const {
    return data;
  }
  size_t Size() const {
    return size;
  }
  spout::FrameHeader* Header() const {
    return static_cast<spout::FrameHeader*>(data);
  }

 private:
  void* data = nullptr;
  size_t size = 0;
#ifdef _WIN32
  platform::SharedMemory section;
#endif
};

}  // namespace spout_test
