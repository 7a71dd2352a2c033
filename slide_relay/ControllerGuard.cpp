// The guard waits on the controller in slices and asks after the host between them: a process
// that does nothing else, so a slice of half a second costs nothing and still ends it soon
// after the controller.
#include "slide_relay/ControllerGuard.h"

#include <optional>

#include "platform/Process.h"
#include "slide_relay/CommandLine.h"
#include "slide_relay/ExitCodes.h"

namespace relay {
namespace {

constexpr uint32_t kWaitSliceMilliseconds = 500;
constexpr uint32_t kTerminatedExitCode = 1;

}  // namespace

bool AsksForGuard(const std::vector<std::string>& arguments) {
  return FindOption(arguments, "--guard-controller").has_value();
}

int RunControllerGuard(const std::vector<std::string>& arguments, RelayLog& log) {
  const std::optional<uint32_t> controllerId = FindProcessId(arguments, "--guard-controller");
  const std::optional<uint32_t> hostId = FindProcessId(arguments, "--host-process");
  const std::optional<uint32_t> grace = FindDecimal(arguments, "--grace");
  if (!controllerId || !hostId || !grace) {
    log.Line(
        "ERROR: The guard needs --guard-controller <pid> --host-process <pid> --grace "
        "<milliseconds>.");
    return kExitBadCommandLine;
  }
  platform::Process controller = platform::Process::Open(*controllerId);
  platform::Process host = platform::Process::Open(*hostId);
  if (!controller.IsValid()) return kExitStopped;  // it has ended already
  // A host that cannot be opened has ended before the guard started: the grace applies.
  while (!controller.WaitForExit(kWaitSliceMilliseconds)) {
    if (host.IsValid() && host.IsRunning()) continue;
    if (controller.WaitForExit(*grace)) break;
    log.Line("WARNING: The slide show controller (PID=" + std::to_string(*controllerId) +
             ") did not close its show within " + std::to_string(*grace / 1000) +
             " s after its host ended; terminating it.");
    controller.Terminate(kTerminatedExitCode);
    break;
  }
  return kExitStopped;
}

}  // namespace relay
