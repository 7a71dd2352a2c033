// What the relay takes from the system, as replaceable calls: the capture back-end, the
// window test, the keep-running flag, the steady clock and sleeping.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/WindowCapture.h"

namespace relay {

struct RelayServices {
  std::function<std::unique_ptr<platform::WindowCapture>()> createCapture;
  std::function<bool(uint64_t)> windowExists;
  std::function<bool()> keepRunning;
  std::function<int64_t()> steadyNanoseconds;
  std::function<void(uint32_t)> sleepMilliseconds;
};

}  // namespace relay
