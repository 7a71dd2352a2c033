// What the robustness tests and benchmark of the transport share: a registry space of their
// own (so that stopping, killing and scribbling touch no object of the product or of other
// tests), the intruder program, and frames whose every pixel holds the frame's stamp.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/NamedEvent.h"
#include "platform/Process.h"
#include "platform/SharedMemory.h"
#include "spout/transport/FrameReceiver.h"
#include "spout/transport/SharedLayout.h"
#include "tests/spout/SpoutTestSupport.h"

namespace spout_test {

constexpr uint32_t kGenerousMilliseconds = 30000;

// A fresh space; its registry goes with it (frame objects go with their senders and sweeps).
class TransportSpace {
 public:
  TransportSpace() : name(UniqueName("space").substr(11)) {
    for (char& byte : name) {
      if (byte == ' ') byte = '.';
    }
  }
  ~TransportSpace() { platform::SharedMemory::Remove(spout::RegistryObjectName(name)); }
  TransportSpace(const TransportSpace&) = delete;
  TransportSpace& operator=(const TransportSpace&) = delete;

  std::string name;
};

// The intruder program: beside the test program, or where the build put it.
inline std::string IntruderProgram() {
#ifdef SPOUT_INTRUDER_PATH
  return "\"" SPOUT_INTRUDER_PATH "\"";
#else
  return "spout_intruder";
#endif
}

// One run of the intruder; Start waits for its ready signal when the mode gives one.
class Intruder {
 public:
  // `arguments` without the ready event, which Start appends.
  bool Start(const std::string& arguments) {
    const std::string readyName = UniqueName("intruder ready");
    ready = platform::NamedEvent::Create(readyName, true);
    if (!ready.IsValid()) return false;
    process = platform::Process::StartHidden(
        IntruderProgram() + " " + arguments + " \"" + readyName + "\"", "");
    return process.IsValid() &&
           ready.Wait(kGenerousMilliseconds) == platform::WaitResult::Signalled;
  }
  // Runs a mode that signals nothing to its end; its exit code (99 when it did not end).
  static uint32_t Run(const std::string& arguments) {
    platform::Process run = platform::Process::StartHidden(IntruderProgram() + " " + arguments, "");
    if (!run.IsValid() || !run.WaitForExit(kGenerousMilliseconds)) return 99;
    return run.ExitCode().value_or(99);
  }
  bool Kill() { return process.Terminate(9) && process.WaitForExit(kGenerousMilliseconds); }
  ~Intruder() {
    if (process.IsValid() && process.IsRunning()) Kill();
  }

  platform::Process process;

 private:
  platform::NamedEvent ready;
};

inline std::vector<uint32_t> Stamped(uint32_t width, uint32_t height, uint32_t stamp) {
  return std::vector<uint32_t>(size_t{width} * height, stamp);
}

// What a read handed over: the frame's stamp, or 0 when its pixels hold more than one.
struct Taken {
  spout::ReadResult result = spout::ReadResult::NoFrame;
  spout::FrameInfo info;
  uint32_t stamp = 0;
};

inline bool TakeStamp(void* context, const unsigned char* pixels, uint32_t width, uint32_t height) {
  auto* taken = static_cast<Taken*>(context);
  uint32_t first = 0;
  std::memcpy(&first, pixels, sizeof first);
  taken->stamp = first;
  for (size_t index = 1, count = size_t{width} * height; index < count; ++index) {
    uint32_t pixel = 0;
    std::memcpy(&pixel, pixels + index * 4, sizeof pixel);
    if (pixel != first) {
      taken->stamp = 0;
      break;
    }
  }
  return true;
}

// The newest frame, whatever the receiver had before.
inline Taken ReadNewest(spout::FrameReceiver& receiver) {
  Taken taken;
  taken.result = receiver.ReadFrame(nullptr, TakeStamp, &taken, &taken.info);
  return taken;
}

}  // namespace spout_test
