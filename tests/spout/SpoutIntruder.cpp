// A process that does to the transport's objects in one registry space what a stopped, killed
// or misbehaving process of the user would, for the receiver's robustness tests and benchmark:
//   spout_intruder hold-lock <space> <ready event>    takes the registry lock, signals, holds
//                                                     it until killed
//   spout_intruder send <space> <name> <WxH> <ready event>
//                                                     sends frames whose every pixel holds the
//                                                     frame's number, until killed; signals
//                                                     after the first
//   spout_intruder write-lock <space> <hex value>     writes that value over the lock word
//   spout_intruder fill-registry <space> <hex byte>   writes that byte over the whole registry
//   spout_intruder hammer-event <event> <ready event> opens the event, signals, then sets,
//                                                     resets and tests it until killed
//   spout_intruder shrink-frame <space> <name> <bytes>
//                                                     cuts the sender's frame object (posix);
//                                                     exit 3 when the object refuses it
//   spout_intruder resize-registry <space> <bytes>    cuts or grows the registry (posix)
//   spout_intruder empty-registry <space>             creates the registry's name and ends
//                                                     before sizing it, as a creator killed
//                                                     there would (posix)
// Exit 0 when done, 1 when the objects were not there, 2 for bad arguments.
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/NamedEvent.h"
#include "platform/SharedMemory.h"
#include "spout/transport/FrameSender.h"
#include "spout/transport/Registry.h"
#include "spout/transport/RegistryLock.h"
#include "spout/transport/SharedLayout.h"

#ifndef _WIN32
#include <errno.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// Nothing here outlives a failed test for long.
constexpr auto kLifetime = std::chrono::minutes(2);

bool Signal(const char* eventName) {
  platform::NamedEvent ready = platform::NamedEvent::Open(eventName);
  return ready.IsValid() && ready.Set();
}

platform::SharedMemory MapRegistry(const std::string& space) {
  return platform::SharedMemory::CreateOrOpen(spout::RegistryObjectName(space),
                                              sizeof(spout::RegistryData));
}

int HoldLock(const std::string& space, const char* readyEvent) {
  platform::SharedMemory registry = MapRegistry(space);
  if (registry.Size() < sizeof(spout::RegistryData)) return 1;
  spout::RegistryLock lock(*static_cast<spout::RegistryData*>(registry.Data()));
  if (!lock.Acquire(std::chrono::seconds(10)) || !Signal(readyEvent)) return 1;
  std::this_thread::sleep_for(kLifetime);
  return 0;
}

int Send(const std::string& space, const std::string& name, const char* size,
         const char* readyEvent) {
  unsigned int width = 0, height = 0;
  if (std::sscanf(size, "%ux%u", &width, &height) != 2) return 2;
  std::unique_ptr<spout::FrameSender> sender = spout::FrameSender::Create(name, space);
  if (sender == nullptr) return 1;
  std::vector<uint32_t> pixels(size_t{width} * height);
  const auto end = std::chrono::steady_clock::now() + kLifetime;
  // Ready after the first frame that got through: on a busy machine the first may be refused.
  bool signalled = false;
  for (uint32_t stamp = 1; std::chrono::steady_clock::now() < end; ++stamp) {
    pixels.assign(pixels.size(), stamp);
    if (!sender->Send(reinterpret_cast<const unsigned char*>(pixels.data()), width, height,
                      false)) {
      continue;
    }
    if (!signalled) {
      if (!Signal(readyEvent)) return 1;
      signalled = true;
    }
  }
  return 0;
}

int HammerEvent(const char* eventName, const char* readyEvent) {
  platform::NamedEvent event = platform::NamedEvent::Open(eventName);
  if (!event.IsValid() || !Signal(readyEvent)) return 1;
  const auto end = std::chrono::steady_clock::now() + kLifetime;
  while (std::chrono::steady_clock::now() < end) {
    event.Set();
    event.Wait(0);
    event.Reset();
  }
  return 0;
}

int WriteLock(const std::string& space, const char* hexValue) {
  platform::SharedMemory registry = MapRegistry(space);
  if (registry.Size() < sizeof(spout::RegistryData)) return 1;
  const uint64_t value = std::strtoull(hexValue, nullptr, 16);
  return registry.Write(offsetof(spout::RegistryData, lockWord), &value, sizeof value) ? 0 : 1;
}

int FillRegistry(const std::string& space, const char* hexByte) {
  platform::SharedMemory registry = MapRegistry(space);
  if (registry.Size() < sizeof(spout::RegistryData)) return 1;
  const std::vector<unsigned char> bytes(
      sizeof(spout::RegistryData), static_cast<unsigned char>(std::strtoul(hexByte, nullptr, 16)));
  return registry.Write(0, bytes.data(), bytes.size()) ? 0 : 1;
}

#ifndef _WIN32
int Resize(const std::string& path, const char* bytes) {
  const int fd = open(path.c_str(), O_RDWR | O_NONBLOCK);
  if (fd < 0) return 1;
  const int result = ftruncate(fd, std::strtoll(bytes, nullptr, 10));
  const int error = errno;
  close(fd);
  if (result == 0) return 0;
  return error == EPERM ? 3 : 1;
}

int ShrinkFrame(const std::string& space, const std::string& name, const char* bytes) {
  spout::Registry registry(space);
  const std::optional<spout::SenderRef> sender = registry.Find(name);
  const uint64_t generation = sender ? registry.CurrentGeneration(*sender) : 0;
  if (generation == 0) return 1;
  // Where a receiver opens it.
  return Resize(
      "/proc/" + std::to_string(sender->owner.pid) + "/fd/" + std::to_string(generation & 0xFFFFFF),
      bytes);
}

int EmptyRegistry(const std::string& space) {
  const std::string object = platform::SafeObjectName(spout::RegistryObjectName(space));
  const int fd = open(object.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
  if (fd < 0) return 1;
  fchmod(fd, 0600);
  _exit(0);
}
#endif

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  const std::string mode = argv[1];
  const std::string space = argv[2];
  if (mode == "hold-lock" && argc == 4) return HoldLock(space, argv[3]);
  if (mode == "send" && argc == 6) return Send(space, argv[3], argv[4], argv[5]);
  if (mode == "write-lock" && argc == 4) return WriteLock(space, argv[3]);
  if (mode == "hammer-event" && argc == 4) return HammerEvent(argv[2], argv[3]);
  if (mode == "fill-registry" && argc == 4) return FillRegistry(space, argv[3]);
#ifndef _WIN32
  if (mode == "shrink-frame" && argc == 5) return ShrinkFrame(space, argv[3], argv[4]);
  if (mode == "resize-registry" && argc == 4) {
    return Resize(platform::SafeObjectName(spout::RegistryObjectName(space)), argv[3]);
  }
  if (mode == "empty-registry" && argc == 3) return EmptyRegistry(space);
#endif
  return 2;
}
