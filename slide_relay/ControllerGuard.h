// The guard of one slide show controller, SlideRelay started by the plug-in beside each
// controller it starts:
//   SlideRelay.exe --guard-controller <pid> --controller-start <time> --host-process <pid>
//                  --host-start <time> --grace <milliseconds> [--log-folder <folder>]
// (the start times as platform::Process::StartTime gives them, so that an id taken over by a
// later process is told apart)
// The controller closes its show when the host ends, but a controller stuck in a call that
// does not return (a prompt of the presentation program) never sees it, and the plug-in cannot
// stop it then: it went with the host. The guard can. It ends with the controller; once the
// host has ended (quit, crashed or killed) it gives the controller `grace` to close its show,
// then terminates it.
#pragma once

#include <string>
#include <vector>

#include "slide_relay/RelayLog.h"

namespace relay {

// True when the arguments ask for the guard rather than for a relay.
bool AsksForGuard(const std::vector<std::string>& arguments);

// Runs the guard; its exit code is 0 once the controller has ended (by itself or terminated),
// kExitBadCommandLine when the options cannot be used.
int RunControllerGuard(const std::vector<std::string>& arguments, RelayLog& log);

}  // namespace relay
