// Test helper: a second process for the platform tests.
//   shm <hex name> <size> open|create-or-open  checks the test's pattern, writes the reply
//   shm-absent <hex name>                      exit 0 when the object cannot be opened
//   desktop <window id>                        exit bits: 1 something in front, 2 Page Down
//                                              down, 4 the window exists
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/HostWindow.h"
#include "platform/SharedMemory.h"
#include "tests/platform/desktop_helpers/SharedPattern.h"

namespace {

std::string FromHex(const std::string& hex) {
  std::string bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  }
  return bytes;
}

int CheckSharedMemory(const std::string& name, size_t size, const std::string& mode) {
  bool created = false;
  platform::SharedMemory memory = mode == "open"
                                      ? platform::SharedMemory::Open(name)
                                      : platform::SharedMemory::CreateOrOpen(name, size, &created);
  if (!memory.IsValid()) {
    std::fprintf(stderr, "peer: object not opened\n");
    return 10;
  }
  if (memory.Size() < size) {
    std::fprintf(stderr, "peer: %zu bytes, expected %zu\n", memory.Size(), size);
    return 11;
  }
  if (created) {
    std::fprintf(stderr, "peer: created a new object\n");
    return 12;
  }
  auto* bytes = static_cast<uint8_t*>(memory.Data());
  for (size_t i = 0; i < size; ++i) {
    if (bytes[i] != desktop_helpers::PatternByte(i)) {
      std::fprintf(stderr, "peer: byte %zu differs\n", i);
      return 13;
    }
  }
  for (size_t i = 0; i < size; ++i) {
    bytes[i] = desktop_helpers::ReplyByte(i);
  }
  return 0;
}

int DesktopBits(uint64_t window) {
  int bits = 0;
  if (!platform::ForegroundProcessImagePath().empty()) bits |= 1;
  if (platform::IsVirtualKeyDown(0x22)) bits |= 2;
  if (platform::WindowExists(window)) bits |= 4;
  return bits;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string command = argc > 1 ? argv[1] : "";
  if (command == "shm" && argc == 5) {
    return CheckSharedMemory(FromHex(argv[2]), std::strtoull(argv[3], nullptr, 10), argv[4]);
  }
  if (command == "shm-absent" && argc == 3) {
    return platform::SharedMemory::Open(FromHex(argv[2])).IsValid() ? 1 : 0;
  }
  if (command == "desktop" && argc == 3) {
    return DesktopBits(std::strtoull(argv[2], nullptr, 10));
  }
  std::fprintf(stderr, "usage: platform_desktop_peer shm|shm-absent|desktop ...\n");
  return 64;
}
