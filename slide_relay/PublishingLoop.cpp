// One pass per taken frame, sleeping only when the pool is empty; of the frames between two
// sends only the latest is kept (by the capture, not read back), and read back and sent only
// when no newer frame follows within the spacing.
#include "slide_relay/PublishingLoop.h"

#include <algorithm>
#include <string>

namespace relay {
namespace {

struct LoopState {
  int64_t lastSend;    // the grid time of the last send, at most the catch-up before it
  int64_t lastSentAt;  // when the last frame went out, for the keep-alive
  int64_t lastWarning;
  uint64_t framesSent;
  bool heldBack;  // the capture keeps a newer picture than the last one sent
  int64_t heldSince;
};

void Send(SpoutObject& sender, RelayLog& log, const platform::CapturedPixels& pixels, int64_t now,
          LoopState& state) {
  if (sender.SendImage(pixels.bytes.data(), pixels.width, pixels.height, kFormatBgra, false)) {
    state.lastSend =
        std::max(state.lastSend + kFrameSpacingNanoseconds, now - kSendCatchUpNanoseconds);
    state.lastSentAt = now;
    state.heldBack = false;
    ++state.framesSent;
    if (state.framesSent % kCountLineEvery == 0) {
      log.Line("Spout frames sent: " + std::to_string(state.framesSent));
    }
  } else if (now - state.lastWarning > kWarningSpacingNanoseconds) {
    // The send time stays, so the next frame is tried without waiting.
    log.Line("WARNING: Spout SendImage has not accepted the latest frame.");
    state.lastWarning = now;
  }
}

void PublishFrame(platform::WindowCapture& capture, SpoutObject& sender,
                  const RelayServices& services, RelayLog& log, platform::CapturedPixels& pixels,
                  LoopState& state) {
  const platform::CaptureSize content = capture.FrameContentSize();
  if (content.width <= 0 || content.height <= 0) return;
  if (content != capture.Size()) {
    // This frame still has the old pool size; frames at the new size follow.
    capture.Resize(content);
    return;
  }
  const int64_t now = services.steadyNanoseconds();
  if (now - state.lastSend < kFrameSpacingNanoseconds) {
    // Held back, but kept: it may be the last picture of a change.
    if (capture.KeepFrame()) {
      state.heldBack = true;
      state.heldSince = now;
    }
    return;
  }
  if (!capture.ReadFrame(pixels)) return;
  Send(sender, log, pixels, now, state);
}

// With no new frame: the held-back picture once the change has settled, else the keep-alive
// (the last picture sent, still in `pixels`).
void SendWhileStill(platform::WindowCapture& capture, SpoutObject& sender,
                    const RelayServices& services, RelayLog& log, platform::CapturedPixels& pixels,
                    LoopState& state) {
  if (!state.heldBack && state.framesSent == 0) return;
  const int64_t now = services.steadyNanoseconds();
  const bool settled = state.heldBack && now - state.heldSince >= kFrameSpacingNanoseconds &&
                       now - state.lastSend >= kFrameSpacingNanoseconds;
  if (settled) {
    if (capture.ReadKeptFrame(pixels)) {
      Send(sender, log, pixels, now, state);
    } else {
      state.heldBack = false;
    }
  } else if (!state.heldBack && now - state.lastSentAt >= kKeepAliveNanoseconds) {
    Send(sender, log, pixels, now, state);
  }
}

}  // namespace

uint64_t RunPublishingLoop(platform::WindowCapture& capture, SpoutObject& sender,
                           uint64_t windowHandle, const RelayServices& services, RelayLog& log) {
  const int64_t start = services.steadyNanoseconds();
  // The first frame is not held back.
  LoopState state{start - kFrameSpacingNanoseconds - 1'000'000, start, start, 0, false, 0};
  platform::CapturedPixels pixels;
  while (services.keepRunning() && services.windowExists(windowHandle)) {
    const bool taken = capture.TakeFrame();
    if (const std::string notice = capture.TakeNotice(); !notice.empty()) log.Line(notice);
    if (!taken) {
      SendWhileStill(capture, sender, services, log, pixels, state);
      services.sleepMilliseconds(kEmptyPoolSleepMilliseconds);
      continue;
    }
    PublishFrame(capture, sender, services, log, pixels, state);
    capture.CloseFrame();
  }
  return state.framesSent;
}

}  // namespace relay
