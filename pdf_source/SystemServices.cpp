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

}  // namespace pagora
