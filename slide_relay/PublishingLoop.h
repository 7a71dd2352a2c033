// The publishing loop: takes captured frames, lets at most one through every 33 ms, sends it
// and reports progress and refusals, until the flag drops or the window is gone.
#pragma once

#include <cstdint>

#include "platform/WindowCapture.h"
#include "shared/SpoutInterface.h"
#include "slide_relay/RelayLog.h"
#include "slide_relay/RelayServices.h"

namespace relay {

constexpr int64_t kFrameSpacingNanoseconds = 33'000'000;
constexpr int64_t kWarningSpacingNanoseconds = 3'000'000'000;
constexpr uint32_t kEmptyPoolSleepMilliseconds = 2;
constexpr uint64_t kCountLineEvery = 120;
constexpr unsigned int kFormatBgra = 0x80E1;

// Runs until services.keepRunning() is false or the window no longer exists; returns the
// number of frames the sender accepted. Failing capture calls propagate.
uint64_t RunPublishingLoop(platform::WindowCapture& capture, SpoutObject& sender,
                           uint64_t windowHandle, const RelayServices& services, RelayLog& log);

}  // namespace relay
