// The system's back-end of Pagora's services: what the delivered plug-in uses.
#include "pdf_source/Services.h"

namespace pagora {

SteadyClock::time_point SteadyNow() {
  return SteadyClock::now();
}

const KeySource& RemoteKeySource() {
  return SystemKeys();
}

bool HostIsInFront() {
  return IsHostForeground();
}

std::string ShowPdfDialog(const platform::OpenFileRequest& request) {
  return platform::ShowOpenFileDialog(request);
}

void ClosePdfDialog() {
  platform::CloseOpenFileDialog();
}

std::chrono::nanoseconds FrameWaitBound() {
  // Only the conversion of a finished page is waited for; a wait of this size keeps the host
  // near its frame rate.
  return std::chrono::milliseconds(4);
}

bool FramesWaitForRenders() {
  return false;
}

}  // namespace pagora
