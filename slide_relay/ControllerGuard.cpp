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
  const std::optional<uint64_t> controllerStart = FindNumber(arguments, "--controller-start");
  const std::optional<uint32_t> hostId = FindProcessId(arguments, "--host-process");
  const std::optional<uint64_t> hostStart = FindNumber(arguments, "--host-start");
  const std::optional<uint32_t> grace = FindDecimal(arguments, "--grace");
  if (!controllerId || !controllerStart || !hostId || !hostStart || !grace) {
    log.Line(
        "ERROR: The guard needs --guard-controller <pid> --controller-start <time> "
        "--host-process <pid> --host-start <time> --grace <milliseconds>.");
    return kExitBadCommandLine;
  }
  // A process of that id that started at another time took over the id of a controller, or a
  // host, that has ended: it is never touched, nor taken for the host.
  platform::Process controller = platform::Process::Open(*controllerId);
  if (controller.StartTime() != controllerStart) return kExitStopped;
  platform::Process host = platform::Process::Open(*hostId);
  const bool hostKnown = host.StartTime() == hostStart;
  while (!controller.WaitForExit(kWaitSliceMilliseconds)) {
    if (hostKnown && host.IsRunning()) continue;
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
