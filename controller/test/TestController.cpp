// A stand-in for the slide show controller in the slide source's tests. Built as
// "powershell.exe" (Windows), which the tests install in Windows PowerShell's place under the
// system folder of their Wine prefix, or as "Start-ShowController" (Linux) that the tests put
// into the plug-in's folder, it takes the command line the plug-in gives the real controller:
//   powershell.exe ... -Command "$log = '<folder>' ... & '<script>' -SenderName '<name>'
//                  -StopEventName '<stop>' -NextEventName '<next>' -PreviousEventName
//                  '<previous>' -HostProcessId <pid> -LogFolder $log ..."
//   <folder>/Start-ShowController -SenderName <name> ... (the program stands for the script)
// It opens the three events by name and publishes one known picture per slide through
// "SpoutLibrary.dll" of the delivery folder (controller/test/SlidePicture.h). A next or
// previous signal moves one slide (1 to 3); the stop event ends it (exit 0).
//
// Environment, for the test that starts it:
//   SLIDRA_TEST_CONTROLLER        "show" (default); "exit": ends at once; "ignore-stop": never
//                                 ends on stop and starts a child of its own that would outlive
//                                 it ("child pid=" in the record); "hold": publishes nothing and
//                                 leaves the slide events to the test; "dialog": shows a window
//                                 titled as the presentation dialog and waits for the stop
//                                 (controller/test/DialogWindow.h); "vanish": withdraws its
//                                 sender on the first next signal (sent once the test has seen
//                                 a slide) and waits for stop; "resize": a new size
//                                 every frame; "window" (X11 only): shows the slides in a window of
//                                 its own and has "SlideRelay.exe" beside the script publish it
//                                 (controller/test/WindowShow.h).
//   SLIDRA_TEST_CONTROLLER_SIZES  slide sizes "WxH,WxH,..." (default 320x180 for every slide).
//   SLIDRA_TEST_CONTROLLER_RECORD a file that gets one line per start, slide change and end.
//   SLIDRA_TEST_CONTROLLER_RELEASE an event that a stop waits for before ending, so that a test
//                                 can hold the controller in its closing state.
//   SLIDRA_TEST_DELIVERY_FOLDER   the build's delivery folder, ending in its separator, for a
//                                 controller that was installed away from the build.
// Every mode gives up after two minutes (exit 3), so that a failed test leaves nothing
// running. Exit 2: bad command line, events missing or no library; 4: the window mode's relay
// did not start or ended before the stop.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "controller/test/ControllerRun.h"
#include "controller/test/DialogWindow.h"
#include "controller/test/SlidePicture.h"
#include "platform/Module.h"
#include "platform/NamedEvent.h"
#include "platform/Process.h"
#include "platform/Time.h"
#include "shared/SpoutInterface.h"

#ifndef _WIN32
#include "controller/test/WindowShow.h"
#endif

namespace {

using test_controller::Arguments;
using test_controller::Environment;
using test_controller::Record;
using test_controller::ShowEvents;

constexpr unsigned int kGlBgra = 0x80E1;
constexpr uint32_t kFrameIntervalMilliseconds = 10;
constexpr int kSlideCount = slide_picture::kSlideCount;

struct Size {
  unsigned int width = 320;
  unsigned int height = 180;
};

// The PowerShell string literal that follows `marker` in `command` ('' stands for one quote);
// "" when there is none.
std::string LiteralAfter(const std::string& command, const std::string& marker) {
  const size_t start = command.find(marker + "'");
  if (start == std::string::npos) return "";
  std::string value;
  for (size_t index = start + marker.size() + 1; index < command.size(); ++index) {
    if (command[index] == '\'') {
      if (index + 1 >= command.size() || command[index + 1] != '\'') return value;
      ++index;
    }
    value += command[index];
  }
  return "";
}

bool ParseArguments(int argc, char** argv, Arguments* arguments) {
  if (argc > 0) arguments->script = argv[0];
  for (int index = 1; index + 1 < argc; ++index) {
    const std::string option = argv[index];
    if (option == "-Command") {
      const std::string command = argv[index + 1];
      arguments->script = LiteralAfter(command, "& ");
      arguments->senderName = LiteralAfter(command, " -SenderName ");
      arguments->stopEventName = LiteralAfter(command, " -StopEventName ");
      arguments->nextEventName = LiteralAfter(command, " -NextEventName ");
      arguments->previousEventName = LiteralAfter(command, " -PreviousEventName ");
      arguments->logFolder = LiteralAfter(command, "$log = ");
      const std::string host = " -HostProcessId ";
      if (const size_t at = command.find(host); at != std::string::npos) {
        const size_t start = at + host.size();
        arguments->hostProcessId = command.substr(start, command.find(' ', start) - start);
      }
      break;
    }
    std::string* target = nullptr;
    if (option == "-SenderName") target = &arguments->senderName;
    if (option == "-StopEventName") target = &arguments->stopEventName;
    if (option == "-NextEventName") target = &arguments->nextEventName;
    if (option == "-PreviousEventName") target = &arguments->previousEventName;
    if (option == "-HostProcessId") target = &arguments->hostProcessId;
    if (option == "-LogFolder") target = &arguments->logFolder;
    if (target != nullptr) *target = argv[++index];
  }
  return !arguments->senderName.empty() && !arguments->stopEventName.empty() &&
         !arguments->nextEventName.empty() && !arguments->previousEventName.empty();
}

std::vector<Size> SlideSizes() {
  std::vector<Size> sizes(kSlideCount);
  const std::string text = Environment("SLIDRA_TEST_CONTROLLER_SIZES");
  size_t at = 0;
  for (Size& size : sizes) {
    if (at >= text.size()) break;
    std::sscanf(text.c_str() + at, "%ux%u", &size.width, &size.height);
    const size_t comma = text.find(',', at);
    at = comma == std::string::npos ? text.size() : comma + 1;
  }
  return sizes;
}

// The slide as B, G, R, A bytes, top row first.
std::vector<uint8_t> SlidePicture(int slide, Size size) {
  std::vector<uint8_t> bytes(size_t{size.width} * size.height * 4);
  for (unsigned int y = 0; y < size.height; ++y) {
    for (unsigned int x = 0; x < size.width; ++x) {
      uint8_t* pixel = &bytes[(size_t{y} * size.width + x) * 4];
      const slide_picture::Colour colour =
          slide_picture::PixelOf(slide, x, y, size.width, size.height);
      pixel[0] = colour.blue;
      pixel[1] = colour.green;
      pixel[2] = colour.red;
      pixel[3] = 255;
    }
  }
  return bytes;
}

// "<build>/bin/": the delivery folder beside "<build>/tests/", two levels above this program,
// unless the tests name it.
std::string DeliveryFolder() {
  const std::string named = Environment("SLIDRA_TEST_DELIVERY_FOLDER");
  if (!named.empty()) return named;
  const std::string executable = platform::ExecutableFile();
  const size_t end = executable.find_last_of("\\/");
  if (end == std::string::npos) return "";
  const size_t testsEnd = executable.find_last_of("\\/", end - 1);
  if (testsEnd == std::string::npos) return "";
  const size_t buildEnd = executable.find_last_of("\\/", testsEnd - 1);
  if (buildEnd == std::string::npos) return "";
  return executable.substr(0, buildEnd + 1) + "bin" + executable[end];
}

class Library {
 public:
  ~Library() {
    if (object != nullptr) {
      object->ReleaseSender(0);
      object->Release();
    }
  }
  bool Load(const std::string& folder) {
    module = platform::Module::LoadByPath(folder + "SpoutLibrary.dll");
    const auto getSpout = reinterpret_cast<GetSpoutFunc>(module.Symbol("GetSpout"));
    object = getSpout != nullptr ? getSpout() : nullptr;
    return object != nullptr;
  }
  void Withdraw() {
    if (object != nullptr) object->ReleaseSender(0);
  }
  SpoutObject* operator->() const { return object; }

 private:
  platform::Module module;
  SpoutObject* object = nullptr;
};

}  // namespace

int main(int argc, char** argv) {
  // The ignoring controller's child: only ending the controller's whole tree ends it early.
  if (argc == 2 && std::string(argv[1]) == "linger") {
    platform::SleepMilliseconds(static_cast<uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(test_controller::kLifetime).count()));
    return test_controller::kExitLifetimeOver;
  }
  Arguments arguments;
  if (!ParseArguments(argc, argv, &arguments)) return test_controller::kExitUnusable;
  const std::string mode = Environment("SLIDRA_TEST_CONTROLLER");
  const Record record(Environment("SLIDRA_TEST_CONTROLLER_RECORD"));
  std::error_code noThrow;
  record.Line("start pid=" + std::to_string(platform::CurrentProcessId()) + " cwd=" +
              std::filesystem::current_path(noThrow).u8string() + " file=" + arguments.script +
              " sender=" + arguments.senderName + " stop=" + arguments.stopEventName +
              " next=" + arguments.nextEventName + " previous=" + arguments.previousEventName +
              " host=" + arguments.hostProcessId + " log=" + arguments.logFolder);

  ShowEvents events{platform::NamedEvent::Open(arguments.stopEventName),
                    platform::NamedEvent::Open(arguments.nextEventName),
                    platform::NamedEvent::Open(arguments.previousEventName)};
  if (!events.stop.IsValid() || !events.next.IsValid() || !events.previous.IsValid()) {
    record.Line("events missing");
    return test_controller::kExitUnusable;
  }
  if (mode == "exit") {
    record.Line("end exit");
    return test_controller::kExitStopped;
  }
  if (mode == "dialog") return test_controller::RunDialog(events, record);
  if (mode == "window") {
#ifdef _WIN32
    record.Line("window mode needs X11");
    return test_controller::kExitUnusable;
#else
    return test_controller::RunWindowShow(arguments, events, record);
#endif
  }
  platform::NamedEvent& stop = events.stop;
  platform::NamedEvent& next = events.next;
  platform::NamedEvent& previous = events.previous;
  Library spout;
  if (!spout.Load(DeliveryFolder())) {
    record.Line("library missing");
    return test_controller::kExitUnusable;
  }
  platform::Process lingering;
  if (mode == "ignore-stop") {
    lingering = platform::Process::StartHidden("\"" + platform::ExecutableFile() + "\" linger", "");
    record.Line("child pid=" + std::to_string(lingering.Id()));
  }
  const bool publishing = mode != "hold";
  if (publishing) spout->SetSenderName(arguments.senderName.c_str());

  const std::vector<Size> sizes = SlideSizes();
  const Size resized{sizes[0].width + 16, sizes[0].height + 9};
  int slide = 1;
  std::vector<uint8_t> picture = SlidePicture(slide, sizes[0]);
  std::vector<uint8_t> resizedPicture = SlidePicture(slide, resized);
  int frames = 0;
  bool vanished = false;
  const auto end = std::chrono::steady_clock::now() + test_controller::kLifetime;
  while (std::chrono::steady_clock::now() < end) {
    if (publishing && !vanished) {
      const bool odd = mode == "resize" && frames % 2 == 1;
      const Size size = odd ? resized : sizes[slide - 1];
      spout->SendImage(odd ? resizedPicture.data() : picture.data(), size.width, size.height,
                       kGlBgra, false);
    }
    ++frames;

    const bool stopped = stop.Wait(kFrameIntervalMilliseconds) == platform::WaitResult::Signalled;
    if (stopped && mode == "ignore-stop") {
      // The stop event stays signalled: keep the frame pace without it.
      platform::SleepMilliseconds(kFrameIntervalMilliseconds);
    } else if (stopped) {
      const std::string release = Environment("SLIDRA_TEST_CONTROLLER_RELEASE");
      if (!release.empty()) {
        platform::NamedEvent held = platform::NamedEvent::Open(release);
        const auto left = end - std::chrono::steady_clock::now();
        if (held.IsValid() && left.count() > 0) {
          held.Wait(static_cast<uint32_t>(
              std::chrono::duration_cast<std::chrono::milliseconds>(left).count()));
        }
      }
      record.Line("end stop");
      return test_controller::kExitStopped;
    }
    if (!publishing) continue;
    if (mode == "vanish") {
      if (!vanished && next.Wait(0) == platform::WaitResult::Signalled) {
        spout.Withdraw();
        vanished = true;
        record.Line("vanished");
      }
      continue;
    }
    int moved = slide;
    if (next.Wait(0) == platform::WaitResult::Signalled && moved < kSlideCount) ++moved;
    if (previous.Wait(0) == platform::WaitResult::Signalled && moved > 1) --moved;
    if (moved != slide) {
      slide = moved;
      picture = SlidePicture(slide, sizes[slide - 1]);
      resizedPicture = SlidePicture(slide, resized);
      record.Line("slide " + std::to_string(slide));
    }
  }
  record.Line("end lifetime");
  return test_controller::kExitLifetimeOver;
}
