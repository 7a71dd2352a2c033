// The controller process: started hidden from the plug-in's folder with the sender and event
// names, replaced when the operator browses again while it runs, and stopped at teardown
// (the stop event first, termination only after 15 seconds).
#include <string>

#include "platform/Files.h"
#include "shared/HostLog.h"
#include "slide_source/ControllerCommandLine.h"
#include "slide_source/Slidra.h"

namespace {

// The controller: on Windows PowerShell runs the script beside the plug-in; on Linux the
// plug-in starts the native controller beside it, with the same arguments.
#ifdef _WIN32
constexpr char kControllerFile[] = "Start-ShowController.ps1";
#else
constexpr char kControllerFile[] = "Start-ShowController";
#endif

// Looked for in this order before any start; presence is all that is checked.
constexpr const char* kRuntimeFiles[] = {kControllerFile, "SlideRelay.exe", "SpoutLibrary.dll",
                                         "Spout.dll", "SpoutDX.dll"};

constexpr uint32_t kGracefulStopMilliseconds = 15000;
constexpr uint32_t kAfterTerminateMilliseconds = 2000;
constexpr uint32_t kTerminatedExitCode = 1;

}  // namespace

bool Slidra::LaunchController() {
  if (controllerProcess.IsRunning()) {
    // The running show closes first; the frame pass starts its replacement once it has ended.
    if (stopEvent.IsValid()) stopEvent.Set();
    replacementPending = true;
    HostLog("Slidra: current presentation is closing; replacement will start when ready.");
    return true;
  }
  controllerProcess.Close();
  replacementPending = false;

  // Created once and kept for every later controller; an existing event of the name is used.
  if (!stopEvent.IsValid()) stopEvent = platform::NamedEvent::Create(stopEventName, true);
  if (!nextEvent.IsValid()) nextEvent = platform::NamedEvent::Create(nextEventName, false);
  if (!previousEvent.IsValid()) {
    previousEvent = platform::NamedEvent::Create(previousEventName, false);
  }
  if (!stopEvent.IsValid() || !nextEvent.IsValid() || !previousEvent.IsValid()) {
    HostLog("Slidra: Could not create the controller events.");
    return false;
  }
  stopEvent.Reset();
  nextEvent.Reset();
  previousEvent.Reset();
  nextKeyDown = false;
  previousKeyDown = false;

  const std::string folder = environment.PluginFolder();
  for (const char* file : kRuntimeFiles) {
    if (!platform::FileAttributesReadable(folder + file)) {
      HostLog("Slidra: Missing PowerPoint runtime files beside the plugin.");
      return false;
    }
  }

  controllerProcess = platform::Process::StartHidden(
      ControllerCommandLine(folder, {senderName, stopEventName, nextEventName, previousEventName}),
      folder, platform::ProcessScope::Tree);
  if (!controllerProcess.IsValid()) {
    HostLog("Slidra: Could not start the PowerPoint controller.");
    return false;
  }
  WriteReceiverLog("Controller launched. PID=" + std::to_string(controllerProcess.Id()) +
                   "; exact sender target=" + senderName);
  HostLog("Slidra: PowerPoint file picker started.");
  return true;
}

void Slidra::StartPendingReplacement() {
  // A failed wait counts as ended, so that a broken handle cannot block replacements.
  if (!replacementPending || !controllerProcess.IsValid() || controllerProcess.IsRunning()) {
    return;
  }
  controllerProcess.Close();
  replacementPending = false;
  if (stopEvent.IsValid()) stopEvent.Reset();
  if (nextEvent.IsValid()) nextEvent.Reset();
  if (previousEvent.IsValid()) previousEvent.Reset();
  LaunchController();
}

void Slidra::StopController() {
  replacementPending = false;
  if (stopEvent.IsValid()) stopEvent.Set();
  if (controllerProcess.IsValid() && !controllerProcess.WaitForExit(kGracefulStopMilliseconds)) {
    if (controllerProcess.IsRunning()) {
      WriteReceiverLog(
          "WARNING: controller did not finish graceful shutdown within 15 seconds; terminating "
          "controller as last resort.");
      controllerProcess.Terminate(kTerminatedExitCode);
      controllerProcess.WaitForExit(kAfterTerminateMilliseconds);
    } else if (!controllerProcess.WaitForExit(0)) {
      // Neither running nor ended: the wait itself failed.
      WriteReceiverLog("WARNING: waiting for controller shutdown failed.");
    }
  }
  controllerProcess.Close();
  stopEvent.Close();
  nextEvent.Close();
  previousEvent.Close();
  nextKeyDown = false;
  previousKeyDown = false;
}
