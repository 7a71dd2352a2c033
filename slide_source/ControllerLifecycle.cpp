// The controller process: started hidden from the plug-in's folder with the sender and event
// names and the host's process id, replaced when the operator browses again while it runs, and
// stopped at teardown (the stop event first, termination only after 15 seconds, on a thread of
// its own so that the host's output never waits for it). The host's end reaches the controller
// through the id, and a guard process ends it when it does not close its show in time. A controller
// that ends by itself is reported to the host with its exit code and the last error it logged.
#include <atomic>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "controller/DialogTitle.h"
#include "platform/Files.h"
#include "platform/HostWindow.h"
#include "platform/Module.h"
#include "shared/HostLog.h"
#include "slide_source/ControllerCommandLine.h"
#include "slide_source/ReceiverLog.h"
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

constexpr char kControllerLogName[] = "Start-ShowController.log";
// The controller's last error lies near the end of its log, which grows for ever.
constexpr std::streamoff kControllerLogTail = 64 * 1024;

// Controllers of this process whose stop is still being waited for; a new show starts only
// when there are none, so that two shows never overlap.
std::atomic<int> endingControllers{0};

// What a stopped controller still holds: its process and the events it may not have opened yet.
struct EndingController {
  platform::Process process;
  platform::NamedEvent stop;
  platform::NamedEvent next;
  platform::NamedEvent previous;
  std::string folder;
};

void TerminateAsLastResort(EndingController& ending) {
  WriteReceiverLog(ending.folder,
                   "WARNING: controller did not finish graceful shutdown within 15 seconds; "
                   "terminating controller as last resort.");
  ending.process.Terminate(kTerminatedExitCode);
}

void FinishStop(EndingController& ending) {
  if (!ending.process.WaitForExit(kGracefulStopMilliseconds)) {
    if (ending.process.IsRunning()) {
      TerminateAsLastResort(ending);
      ending.process.WaitForExit(kAfterTerminateMilliseconds);
    } else if (!ending.process.WaitForExit(0)) {
      // Neither running nor ended: the wait itself failed.
      WriteReceiverLog(ending.folder, "WARNING: waiting for controller shutdown failed.");
    }
  }
}

constexpr char kGuardMissing[] =
    "WARNING: the controller's guard (SlideRelay.exe) did not start; a controller that hangs "
    "after the host has ended is not stopped.";

// True when this module stays loaded for a thread of its own: pinned, or the program itself
// (the plug-in's code linked into a test).
bool ModuleStaysLoaded() {
  const void* code = reinterpret_cast<const void*>(&ModuleStaysLoaded);
  return platform::PinModuleContaining(code) ||
         platform::ModuleFileContaining(code) == platform::ExecutableFile();
}

void StartGuard(const std::string& commandLine, const std::string& folder,
                const std::string& logFolder) {
  if (!platform::Process::StartHidden(commandLine, folder).IsValid()) {
    WriteReceiverLog(logFolder, kGuardMissing);
  }
}

// The wait runs on a thread of its own, with this module kept loaded for it.
void FinishStopInBackground(EndingController ending) {
  ++endingControllers;
  // Shared with the thread, so that it is still here when no thread can be started.
  auto shared = std::make_shared<EndingController>(std::move(ending));
  if (ModuleStaysLoaded()) {
    try {
      std::thread([shared]() mutable {
        FinishStop(*shared);
        shared.reset();
        --endingControllers;
      }).detach();
      return;
    } catch (const std::system_error&) {
    }
  }
  // No thread to wait on: terminated at once rather than waited for on the host's thread.
  if (shared->process.IsRunning()) TerminateAsLastResort(*shared);
  --endingControllers;
}

// The last "ERROR: " message (without its tag) that controller `pid` wrote to its log in
// `folder`; "" when there is none.
std::string LastControllerError(const std::string& folder, uint32_t pid) {
  if (folder.empty()) return "";
  std::ifstream file(folder + kControllerLogName, std::ios::binary);
  if (!file) return "";
  file.seekg(0, std::ios::end);
  const std::streamoff size = file.tellg();
  file.seekg(size > kControllerLogTail ? size - kControllerLogTail : 0);
  const std::string tag = "[" + std::to_string(pid) + "] ERROR: ";
  std::string error;
  for (std::string line; std::getline(file, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const size_t at = line.find(tag);
    if (at != std::string::npos) error = line.substr(at + tag.size());
  }
  return error;
}

}  // namespace

std::string MissingRuntimeFileMessage(const std::string& file, const std::string& folder) {
  return "Slidra: Missing PowerPoint runtime files beside the plugin: " + file + " is not in " +
         (folder.empty() ? std::string("the plug-in's folder") : folder) +
         "; restore it from the release archive (an antivirus program may have removed it: "
         "allow it there).";
}

bool Slidra::LaunchController() {
  // A press while the controller's dialog is open starts nothing: the dialog comes to the front.
  if (controllerProcess.IsRunning() &&
      platform::BringWindowToFront(controllerProcess.Id(), controller::kPresentationDialogTitle)) {
    HostLog("Slidra: the presentation dialog is already open; it was brought to the front.");
    return true;
  }
  if (controllerProcess.IsRunning()) {
    // The running show closes first; the frame pass starts its replacement once it has ended.
    if (stopEvent.IsValid()) stopEvent.Set();
    replacementPending = true;
    HostLog("Slidra: current presentation is closing; replacement will start when ready.");
    return true;
  }
  controllerProcess.Close();
  replacementPending = false;
  if (endingControllers > 0) {
    // An earlier show of this process is still closing; the frame pass starts this one after.
    launchAfterEnding = true;
    return true;
  }
  launchAfterEnding = false;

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
      // An antivirus program that takes a program it does not know for a threat is what
      // usually removes SlideRelay.exe.
      const std::string message = MissingRuntimeFileMessage(file, folder);
      HostLog(message.c_str());
      return false;
    }
  }

  const ControllerStart start{folder,
                              environment.LogFolder(),
                              platform::CurrentProcessId(),
                              {senderName, stopEventName, nextEventName, previousEventName}};
  // A detached tree: the host's end must not end the controller before it has closed its
  // show; its guard bounds that.
  controllerProcess = platform::Process::StartHidden(ControllerCommandLine(start), folder,
                                                     platform::ProcessScope::DetachedTree);
  if (!controllerProcess.IsValid()) {
    HostLog("Slidra: Could not start the PowerPoint controller.");
    return false;
  }
  // Taken here, while this instance holds the controller's handle: its id names it alone.
  const std::optional<uint64_t> controllerStart = controllerProcess.StartTime();
  const std::optional<uint64_t> hostStart =
      platform::Process::Open(platform::CurrentProcessId()).StartTime();
  if (controllerStart && hostStart) {
    // On the host thread, as the controller is started: a start left to another thread can be
    // cut off mid-way by the host's exit.
    StartGuard(GuardCommandLine(start, {controllerProcess.Id(), *controllerStart, *hostStart}),
               folder, start.logFolder);
  } else if (controllerProcess.IsRunning()) {
    WriteReceiverLog(kGuardMissing);
  }
  controllerEndReported = false;
  WriteReceiverLog("Controller launched. PID=" + std::to_string(controllerProcess.Id()) +
                   "; exact sender target=" + senderName);
  HostLog("Slidra: PowerPoint file picker started.");
  return true;
}

void Slidra::StartPendingReplacement() {
  if (launchAfterEnding) {
    if (endingControllers == 0) LaunchController();
    return;
  }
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

void Slidra::ReportControllerEnd() {
  if (controllerEndReported || replacementPending || !controllerProcess.IsValid() ||
      controllerProcess.IsRunning()) {
    return;
  }
  controllerEndReported = true;
  const std::optional<uint32_t> code = controllerProcess.ExitCode();
  const std::string error = LastControllerError(environment.LogFolder(), controllerProcess.Id());
  std::string message = "Slidra: the slide show controller ended (exit code " +
                        (code ? std::to_string(*code) : std::string("unknown")) + ")";
  if (!error.empty()) message += ": " + error;
  if (message.back() != '.') message += '.';
  HostLog(message.c_str());
}

void Slidra::StopController() {
  replacementPending = false;
  launchAfterEnding = false;
  if (stopEvent.IsValid()) stopEvent.Set();
  if (controllerProcess.IsValid() && controllerProcess.IsRunning()) {
    FinishStopInBackground(EndingController{std::move(controllerProcess), std::move(stopEvent),
                                            std::move(nextEvent), std::move(previousEvent),
                                            environment.LogFolder()});
  }
  controllerProcess.Close();
  stopEvent.Close();
  nextEvent.Close();
  previousEvent.Close();
  nextKeyDown = false;
  previousKeyDown = false;
}
