// One host frame: a pending controller replacement, remote keys to the controller's events,
// the receive, the fitted draw, and the diagnostics that let an operator follow the pipeline
// in the receiver log. Always success to the host.
#include <algorithm>
#include <string>

#include "slide_source/Slidra.h"

namespace {

constexpr uint64_t kLateCallMilliseconds = 2000;
constexpr uint64_t kHeartbeatMilliseconds = 5000;

const char* FitModeName(FitMode mode) {
  switch (mode) {
    case FitMode::FIT:
      return "FIT";
    case FitMode::FULL:
      return "FULL";
    case FitMode::STRETCH:
      return "STRETCH";
  }
  return "FIT";
}

}  // namespace

FFResult Slidra::ProcessOpenGL(const FFFrame* frame) {
  SharedDiagnostics& shared = environment.Diagnostics();
  if (!shared.processOpenGLLogged) {
    WriteReceiverLog(std::string("ProcessOpenGL active. Spout=") +
                     (spout != nullptr ? "loaded" : "not-loaded") + "; target=" + senderName);
    shared.processOpenGLLogged = true;
  }

  StartPendingReplacement();
  ReportControllerEnd();
  ForwardRemoteKeys();
  RetryReceiver();

  if (spout == nullptr || frameTexture == 0) return FF_SUCCESS;

  const GLuint hostFramebuffer = frame != nullptr ? frame->hostFbo : 0;
  const uint64_t now = environment.TickMilliseconds();
  ++callCount;
  if (lastProcessCall != 0 && now - lastProcessCall > kLateCallMilliseconds) {
    WriteReceiverLog("NOTE: host did not call ProcessOpenGL for " +
                     std::to_string(now - lastProcessCall) + " ms");
  }
  lastProcessCall = now;
  if (now - lastHeartbeat >= kHeartbeatMilliseconds) {
    LogHeartbeat();
    lastHeartbeat = now;
  }

  ReceiveStep(hostFramebuffer, now);
  if (hasFrame) DrawFrame();
  return FF_SUCCESS;
}

void Slidra::ForwardRemoteKeys() {
  // Cheapest first; the foreground query only when every other condition holds.
  const bool gate = remoteControl > 0.5f && controllerProcess.IsValid() && !replacementPending &&
                    controllerProcess.IsRunning() && environment.IsHostForeground();
  switch (PollKeyboardRemote(gate, nextKeyDown, previousKeyDown, environment.Keys())) {
    case RemoteCommand::Next:
      if (nextEvent.IsValid()) nextEvent.Set();
      break;
    case RemoteCommand::Previous:
      if (previousEvent.IsValid()) previousEvent.Set();
      break;
    case RemoteCommand::None:
      break;
  }
}

void Slidra::LogHeartbeat() {
  const bool connected = spout->IsConnected();
  const int senderFrame = spout->GetSenderFrame();
  WriteReceiverLog("HEARTBEAT: calls=" + std::to_string(callCount) +
                   " receiveTrue=" + std::to_string(receiveTrueCount) +
                   " receiveFalse=" + std::to_string(receiveFalseCount) + " framesCopied=" +
                   std::to_string(framesCopiedCount) + " updates=" + std::to_string(updateCount) +
                   " connected=" + (connected ? "1" : "0") +
                   " senderFrame=" + std::to_string(senderFrame));
}

void Slidra::DrawFrame() {
  const FFViewport& viewport = CurrentViewport();
  const FitMode mode = FitModeFromValue(displayMode);
  SharedDiagnostics& shared = environment.Diagnostics();
  if (static_cast<int32_t>(mode) != shared.lastLoggedRenderMode) {
    // The output size as the pass gives it to the shader: the viewport, each side at least 1.
    WriteReceiverLog(std::string("RENDER-MODE: ") + FitModeName(mode) +
                     "; outputViewport=" + std::to_string(std::max<uint32_t>(viewport.width, 1)) +
                     "x" + std::to_string(std::max<uint32_t>(viewport.height, 1)) +
                     "; source=" + std::to_string(imageWidth) + "x" + std::to_string(imageHeight));
    shared.lastLoggedRenderMode = static_cast<int32_t>(mode);
  }
  DrawFitted(presentation, frameTexture, static_cast<int>(imageWidth),
             static_cast<int>(imageHeight), viewport, displayMode, flipVertical > 0.5f);
}
