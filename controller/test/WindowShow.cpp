// The window mode on X11. Record lines: "relay pid=<id> window=<id>", "slide <n>",
// "relay exit=<code>" (or "relay exit=unknown"), "relay terminated" when it outlived its grace,
// then "end stop" or "end lifetime". A relay that ends before the stop ends the controller
// (exit 4) with "relay ended early exit=<code>".
#include "controller/test/WindowShow.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "controller/CommandLineQuoting.h"
#include "controller/test/SlidePicture.h"
#include "controller/test/X11SlideShowWindow.h"
#include "platform/Process.h"

namespace test_controller {
namespace {

// A presentation's usual 16:9 show.
constexpr unsigned int kWindowWidth = 1280;
constexpr unsigned int kWindowHeight = 720;
// How often the events are looked at: well below one relay frame (33 ms).
constexpr uint32_t kPollMilliseconds = 5;
// The relay sees the window gone within one pass of its loop; this is for a relay that hangs.
constexpr uint32_t kRelayGraceMilliseconds = 5000;

std::string FolderOf(const std::string& path) {
  const size_t separator = path.find_last_of("\\/");
  return separator == std::string::npos ? "" : path.substr(0, separator + 1);
}

std::string ExitText(platform::Process& process) {
  const std::optional<uint32_t> code = process.ExitCode();
  return code ? std::to_string(*code) : "unknown";
}

// Closing the window ends the relay; one that does not end within its grace is terminated.
void EndRelay(X11SlideShowWindow& window, platform::Process& relay, const Record& record) {
  window.Destroy();
  if (!relay.WaitForExit(kRelayGraceMilliseconds)) {
    relay.Terminate(1);
    record.Line("relay terminated");
  }
  record.Line("relay exit=" + ExitText(relay));
}

}  // namespace

int RunWindowShow(const Arguments& arguments, ShowEvents& events, const Record& record) {
  const std::string folder = FolderOf(arguments.script);
  if (folder.empty()) {
    record.Line("script folder missing");
    return kExitUnusable;
  }
  int slide = 1;
  X11SlideShowWindow window(kWindowWidth, kWindowHeight, slide);
  if (!window.IsOpen()) {
    record.Line("window missing");
    return kExitUnusable;
  }
  const std::string windowId = std::to_string(window.Id());
  platform::Process relay = platform::Process::StartHidden(
      "\"" + folder + "SlideRelay.exe\" --hwnd " + windowId + " --sender " +
          controller::QuotedArgument(arguments.senderName),
      folder);
  if (!relay.IsValid()) {
    record.Line("relay not started");
    return kExitRelayFailed;
  }
  record.Line("relay pid=" + std::to_string(relay.Id()) + " window=" + windowId);

  const auto end = std::chrono::steady_clock::now() + kLifetime;
  while (std::chrono::steady_clock::now() < end) {
    const platform::WaitResult stop = events.stop.Wait(kPollMilliseconds);
    if (stop != platform::WaitResult::TimedOut) {
      EndRelay(window, relay, record);
      record.Line(stop == platform::WaitResult::Signalled ? "end stop" : "end events failed");
      return stop == platform::WaitResult::Signalled ? kExitStopped : kExitUnusable;
    }
    if (!relay.IsRunning()) {
      record.Line("relay ended early exit=" + ExitText(relay));
      return kExitRelayFailed;
    }
    int moved = slide;
    if (events.next.Wait(0) == platform::WaitResult::Signalled &&
        moved < slide_picture::kSlideCount) {
      ++moved;
    }
    if (events.previous.Wait(0) == platform::WaitResult::Signalled && moved > 1) --moved;
    if (moved != slide) {
      slide = moved;
      window.Show(slide);
      record.Line("slide " + std::to_string(slide));
    }
  }
  EndRelay(window, relay, record);
  record.Line("end lifetime");
  return kExitLifetimeOver;
}

}  // namespace test_controller
