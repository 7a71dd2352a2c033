// What Pagora needs from outside the host's calls: the steady clock of auto play, the keys
// and the host's foreground state of the remote, the file dialog, and how long a frame may
// wait for a page. The plug-in links the system's back-end (SystemServices.cpp); the tests link
// fakes that they drive.
#pragma once

#include <chrono>
#include <string>

#include "platform/FileDialog.h"
#include "shared/RemoteKeys.h"

namespace pagora {

using SteadyClock = std::chrono::steady_clock;

SteadyClock::time_point SteadyNow();
const KeySource& RemoteKeySource();
bool HostIsInFront();
// Blocks the calling (picker) thread until the dialog is closed; "" when nothing was chosen.
std::string ShowPdfDialog(const platform::OpenFileRequest& request);
// Closes the dialog ShowPdfDialog shows, if one is open, as a cancel; from any thread, without
// waiting for it.
void ClosePdfDialog();
// The longest a frame waits for a wanted page before it draws what it drew before.
std::chrono::nanoseconds FrameWaitBound();
// Whether a frame waits (up to the bound) while the engine renders the page; the plug-in never
// does, the tests may.
bool FramesWaitForRenders();

}  // namespace pagora
