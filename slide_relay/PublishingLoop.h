// The publishing loop: takes captured frames (the capture delivers one when the picture
// changed), lets one through every 33 ms on average, sends it and reports progress and
// refusals, until the flag drops or the window is gone. A frame held back by the pacing is kept
// and sent once no newer one follows, so that the last picture of a change always goes out;
// while nothing changes the last picture is sent again about once a second, as a keep-alive.
#pragma once

#include <cstdint>

#include "platform/WindowCapture.h"
#include "shared/SpoutInterface.h"
#include "slide_relay/RelayLog.h"
#include "slide_relay/RelayServices.h"

namespace relay {

constexpr int64_t kFrameSpacingNanoseconds = 33'000'000;
// Sends keep to a 33 ms grid: after a late send the next may follow this much sooner, so that
// a source whose frames come 16.7 ms apart, give or take the polling, sends every other frame
// instead of every third. Sends are never closer than the spacing less this.
constexpr int64_t kSendCatchUpNanoseconds = 8'000'000;
constexpr int64_t kWarningSpacingNanoseconds = 3'000'000'000;
constexpr int64_t kKeepAliveNanoseconds = 1'000'000'000;
constexpr uint32_t kEmptyPoolSleepMilliseconds = 2;
constexpr uint64_t kCountLineEvery = 120;
constexpr unsigned int kFormatBgra = 0x80E1;

// Runs until services.keepRunning() is false or the window no longer exists; returns the
// number of frames the sender accepted. Failing capture calls propagate.
uint64_t RunPublishingLoop(platform::WindowCapture& capture, SpoutObject& sender,
                           uint64_t windowHandle, const RelayServices& services, RelayLog& log);

}  // namespace relay
