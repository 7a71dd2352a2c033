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

std::chrono::nanoseconds FrameWaitBound() {
  // A steady frame takes 4-6 ms: a wait of this size keeps the host near its frame rate.
  return std::chrono::milliseconds(4);
}

}  // namespace pagora
