// What the frame-sharing tests, their sender program and the benchmark share: the library
// loaded from the delivery folder as a caller loads it, unique names, and the test picture.
#pragma once

#include <atomic>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "platform/Module.h"
#include "shared/SpoutInterface.h"

namespace spout_test {

// "<build>/bin/": beside "<build>/tests/" and "<build>/bench/", where the programs run.
inline std::string DeliveryFolder() {
  const std::string executable = platform::ExecutableFile();
  const size_t end = executable.find_last_of("\\/");
  if (end == std::string::npos) return "";
  const std::string folder = executable.substr(0, end);
  const size_t parentEnd = folder.find_last_of("\\/");
  if (parentEnd == std::string::npos) return "";
  const char separator = executable[end];
  return folder.substr(0, parentEnd + 1) + "bin" + separator;
}

// One library object from a "SpoutLibrary.dll", released with its module.
class LoadedSpout {
 public:
  LoadedSpout() = default;
  ~LoadedSpout() { Unload(); }
  LoadedSpout(const LoadedSpout&) = delete;
  LoadedSpout& operator=(const LoadedSpout&) = delete;

  bool Load(const std::string& folder = DeliveryFolder()) {
    Unload();
    module = platform::Module::LoadByPath(folder + "SpoutLibrary.dll");
    const auto getSpout = reinterpret_cast<GetSpoutFunc>(module.Symbol("GetSpout"));
    object = getSpout != nullptr ? getSpout() : nullptr;
    return object != nullptr;
  }
  void Unload() {
    if (object != nullptr) object->Release();
    object = nullptr;
    module.Release();
  }
  SpoutObject* operator->() const { return object; }

 private:
  platform::Module module;
  SpoutObject* object = nullptr;
};

// A name no other test process uses: tests of several programs share the session's registry.
inline std::string UniqueName(const std::string& what) {
  static const std::string token = [] {
    std::random_device device;
    return std::to_string(device()) + "-" + std::to_string(device());
  }();
  static std::atomic<int> counter{0};
  return "spout-test " + token + " " + std::to_string(++counter) + " " + what;
}

// BGRA bytes that differ by position, channel and seed, so that a shifted, cut, flipped or
// swapped copy shows.
inline std::vector<uint8_t> TestPicture(uint32_t width, uint32_t height, uint32_t seed) {
  std::vector<uint8_t> bytes(size_t{width} * height * 4);
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      for (uint32_t channel = 0; channel < 4; ++channel) {
        bytes[(size_t{y} * width + x) * 4 + channel] = static_cast<uint8_t>(
            (x * 31 + y * 17 + channel * 101 + seed * 7) ^ (x >> 3) ^ (y << 2));
      }
    }
  }
  return bytes;
}

}  // namespace spout_test
