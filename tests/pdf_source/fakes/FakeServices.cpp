// The fakes' back-end of Pagora's services, compiled into the test build of the plug-in.
#include "pdf_source/Services.h"
#include "tests/pdf_source/fakes/PagoraFakes.h"

namespace pagora {

namespace {

class FakeKeys final : public KeySource {
 public:
  bool IsDown(int virtualKey) const override { return PagoraFakes_IsKeyDown(virtualKey) != 0; }
};

}  // namespace

SteadyClock::time_point SteadyNow() {
  return SteadyClock::time_point(std::chrono::nanoseconds(PagoraFakes_Now()));
}

const KeySource& RemoteKeySource() {
  static const FakeKeys keys;
  return keys;
}

bool HostIsInFront() {
  return PagoraFakes_QueryHostInFront() != 0;
}

std::string ShowPdfDialog(const platform::OpenFileRequest& request) {
  std::string description = request.title;
  for (const platform::FileTypeFilter& filter : request.filters) {
    description += "|" + filter.label + "=" + filter.pattern;
  }
  return PagoraFakes_ShowDialog(description.c_str());
}

void ClosePdfDialog() {
  PagoraFakes_CloseDialog();
}

std::chrono::nanoseconds FrameWaitBound() {
  return std::chrono::nanoseconds(PagoraFakes_FrameWait());
}

bool FramesWaitForRenders() {
  return PagoraFakes_FramesWaitForRenders() != 0;
}

}  // namespace pagora
