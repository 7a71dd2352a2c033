// The dialog mode: the controller shows a window titled as the real controllers' presentation
// dialog and waits for the stop, as a controller whose operator has not chosen yet. Record
// lines: "dialog window=<id>" once the window is shown, then "end stop".
#pragma once

#include "controller/test/ControllerRun.h"

namespace test_controller {

int RunDialog(ShowEvents& events, const Record& record);

}  // namespace test_controller
