// SlideRelay: publishes one window's frames under a sender name until the window closes, the
// process that started it ends or the console asks it to stop. Usage:
//   SlideRelay.exe --hwnd <handle> [--sender <name>] [--log-folder <folder>] [--parent-pid <pid>]
//   SlideRelay.exe --version
// and, started by the plug-in beside a controller, the controller's guard
// (slide_relay/ControllerGuard.h).
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ConsoleStop.h"
#include "platform/HostWindow.h"
#include "platform/Module.h"
#include "platform/Process.h"
#include "platform/Time.h"
#include "platform/WindowCapture.h"
#include "slide_relay/CommandLine.h"
#include "slide_relay/ControllerGuard.h"
#include "slide_relay/ExitCodes.h"
#include "slide_relay/ModuleDirectory.h"
#include "slide_relay/ProgramArguments.h"
#include "slide_relay/Relay.h"

namespace {

// Cleared once by the console stop handler; the publishing loop reads it on every pass.
std::atomic<bool> keepRunning{true};
static_assert(std::atomic<bool>::is_always_lock_free,
              "the stop handler may only touch lock-free atomics");

void RequestStop() {
  keepRunning.exchange(false);
}

int64_t SteadyNanoseconds() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The publishing loop asks whether the window still exists on every pass, 500 times a second
// while the picture is still; on X11 each answer is a round trip to the server. A window that
// went away is seen within this long, the capture has stopped offering its frames before.
constexpr int64_t kWindowCheckNanoseconds = 50'000'000;

std::function<bool(uint64_t)> ThrottledWindowTest() {
  return [checkedAt = int64_t{0}, checked = uint64_t{0}, exists = false](uint64_t window) mutable {
    const int64_t now = SteadyNanoseconds();
    if (window != checked || checkedAt == 0 || now - checkedAt >= kWindowCheckNanoseconds) {
      exists = platform::WindowExists(window);
      checked = window;
      checkedAt = now;
    }
    return exists;
  };
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> arguments = relay::ProgramArguments(argc, argv);
  // Asking for the version is not a run: it leaves the log alone.
  if (relay::AsksForVersion(arguments)) {
    relay::WriteToStandardOutput(relay::VersionText());
    return 0;
  }

  const std::string moduleDirectory = relay::ModuleDirectoryOf(platform::ExecutableFile());
  relay::RelayLog log;
  const std::string logPath = relay::LogFilePath(arguments, moduleDirectory, "SlideRelay.log");
  if (!logPath.empty()) log.OpenFile(logPath);
  // The guard writes only when it has to step in.
  if (relay::AsksForGuard(arguments)) return relay::RunControllerGuard(arguments, log);
  // Every run's lines start with the version that wrote them.
  log.Line(relay::VersionText());
  platform::InstallConsoleStopHandler(RequestStop);

  // The controller that started the relay: when it ends, however it ends, so does the relay
  // (it holds nothing that needs it, and nobody else would stop it).
  const std::optional<uint32_t> parentId = relay::FindProcessId(arguments, "--parent-pid");
  auto parent = std::make_shared<platform::Process>(parentId ? platform::Process::Open(*parentId)
                                                             : platform::Process());
  if (parentId && !parent->IsValid()) {
    log.Line("ERROR: The process that started the relay (PID=" + std::to_string(*parentId) +
             ") has ended.");
    return relay::kExitBadCommandLine;
  }

  relay::RelayServices services;
  services.createCapture = platform::CreateWindowCapture;
  services.windowExists = ThrottledWindowTest();
  services.keepRunning = [parent] {
    return keepRunning.load() && (!parent->IsValid() || parent->IsRunning());
  };
  services.steadyNanoseconds = SteadyNanoseconds;
  services.sleepMilliseconds = platform::SleepMilliseconds;
  const int exitCode = relay::RunSlideRelay(arguments, moduleDirectory, services, log);
  platform::ConsoleStopFinished();
  return exitCode;
}
