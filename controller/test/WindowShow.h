// The "window" mode of the test controller: the slide show as the real controller runs it. A
// slide show window of its own shows the slide; "SlideRelay.exe" beside the script publishes
// that window under the sender name; each next or previous signal shows the neighbouring
// slide; the stop closes the window, which ends the relay, and the controller.
#pragma once

#include "controller/test/ControllerRun.h"

namespace test_controller {

int RunWindowShow(const Arguments& arguments, ShowEvents& events, const Record& record);

}  // namespace test_controller
