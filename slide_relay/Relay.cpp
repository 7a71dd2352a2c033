// The relay's run, step by step. Every failure ends the run with its own exit code and one
// message; the capture and the library are released on every way out.
#include "slide_relay/Relay.h"

#include <cstdio>
#include <exception>
#include <memory>

#include "slide_relay/CommandLine.h"
#include "slide_relay/ExitCodes.h"
#include "slide_relay/FineSleepTimer.h"
#include "slide_relay/PublishingLoop.h"
#include "slide_relay/SpoutSender.h"

namespace relay {
namespace {

// "0x80070057": a result code as the controller and the system's documentation write it.
std::string HresultText(uint32_t result) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned int>(result));
  return text;
}

int BindFailure(SenderBinding binding, RelayLog& log) {
  switch (binding) {
    case SenderBinding::kLibraryMissing:
      log.Line("ERROR: SpoutLibrary.dll was not found beside SlideRelay.exe.");
      return kExitLibraryMissing;
    case SenderBinding::kExportMissing:
      log.Line("ERROR: GetSpout export was not found in SpoutLibrary.dll.");
      return kExitExportMissing;
    case SenderBinding::kObjectMissing:
    case SenderBinding::kBound:
      break;
  }
  log.Line("ERROR: SpoutLibrary GetSpout() failed.");
  return kExitObjectMissing;
}

int CaptureAndPublish(uint64_t windowHandle, const std::string& senderName,
                      const std::string& moduleDirectory, const RelayServices& services,
                      RelayLog& log) {
  const std::unique_ptr<platform::WindowCapture> capture = services.createCapture();
  if (!capture->IsSupported()) {
    log.Line("ERROR: Windows Graphics Capture is not supported by this Windows build.");
    return kExitCaptureUnsupported;
  }
  if (const uint32_t result = capture->CreateDevice(); result != 0) {
    log.Line("ERROR: D3D11CreateDevice failed. HRESULT=" + HresultText(result));
    return kExitDeviceFailed;
  }
  const platform::CaptureSize size = capture->OpenWindow(windowHandle);
  if (size.width <= 0 || size.height <= 0) {
    log.Line("ERROR: PowerPoint Slide Show window has an invalid size.");
    return kExitInvalidSize;
  }

  SpoutSender sender;
  const SenderBinding binding = sender.Bind(moduleDirectory);
  if (binding != SenderBinding::kBound) return BindFailure(binding, log);
  sender.Object().SetSenderName(senderName.c_str());

  capture->Start();
  log.Line(
      "Spout sender is active. The Slidra source receives these frames by the sender name "
      "above; nothing is to be chosen in the host.");
  log.Line(
      "The bridge will stop when the PowerPoint Slide Show window closes or this process "
      "exits.");
  {
    const FineSleepTimer fineSleeps;
    RunPublishingLoop(*capture, sender.Object(), windowHandle, services, log);
  }

  log.Line("Stopping Spout sender.");
  capture->Stop();
  sender.Shutdown();
  return kExitStopped;
}

}  // namespace

int RunSlideRelay(const std::vector<std::string>& arguments, const std::string& moduleDirectory,
                  const RelayServices& services, RelayLog& log) {
  try {
    const std::optional<uint64_t> windowHandle = FindWindowHandle(arguments, services.windowExists);
    if (!windowHandle) {
      log.Line("ERROR: A valid PowerPoint Slide Show window handle is required (--hwnd).");
      return kExitBadCommandLine;
    }
    const std::string senderName = FindSenderName(arguments);
    if (senderName.size() > kMaxSenderNameBytes) {
      log.Line("ERROR: The sender name must not be longer than " +
               std::to_string(kMaxSenderNameBytes) + " bytes (--sender).");
      return kExitBadCommandLine;
    }
    log.Line("Pagora PowerPoint Live bridge starting.");
    log.Line("Sender: " + senderName);
    return CaptureAndPublish(*windowHandle, senderName, moduleDirectory, services, log);
  } catch (const platform::CaptureCallError& error) {
    log.Line("ERROR: WinRT error: " + std::string(error.what()) +
             " HRESULT=" + HresultText(error.Code()));
    return kExitRuntimeError;
  } catch (const std::exception& error) {
    log.Line("ERROR: Unhandled error: " + std::string(error.what()));
    return kExitUnhandled;
  } catch (...) {
    log.Line("ERROR: Unhandled error: unknown exception");
    return kExitUnhandled;
  }
}

}  // namespace relay
