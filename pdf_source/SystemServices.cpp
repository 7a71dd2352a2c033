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
  // Frames never wait on the render process.
  return std::chrono::nanoseconds(0);
}

bool FramesWaitForRenders() {
  return false;
}

}  // namespace pagora
