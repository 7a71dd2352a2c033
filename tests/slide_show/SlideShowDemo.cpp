// The slide show source end to end with a real deck, for scripts/demo.sh --slides: the real
// plug-in in the headless host (this program, named arena.exe as the host program is), the
// Linux controller running the deck in LibreOffice Impress, the relay and the frame-sharing
// library. It writes what the host shows: slide 1 after "Browse PPT", slide 2 after a Page
// Down through "Remote Control", slide 1 again after Page Up, and slide 1 in each display
// mode, then prints the plug-in's log.
//   arena.exe <plug-in> <deck> <output folder> <width>x<height>
#include <GL/glew.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "host/GlContext.h"
#include "host/PluginHost.h"
#include "host/PngWriter.h"
#include "tests/support/HostDesktop.h"

namespace {

using Clock = std::chrono::steady_clock;

// LibreOffice shows a deck within a few seconds; a first start makes its profile.
constexpr auto kShowLimit = std::chrono::seconds(90);
// The plug-in ends a controller that has not stopped by then.
constexpr auto kStopLimit = std::chrono::seconds(17);
// A slide counts as shown once the host's picture has not changed for this long.
constexpr auto kSettled = std::chrono::milliseconds(1000);

// The controller's log beside the plug-in: the demo stops waiting once the controller it
// started has ended (a deck LibreOffice cannot open, say), rather than waiting out the limit.
class ControllerLog {
 public:
  explicit ControllerLog(const std::string& pluginFile)
      : path(std::filesystem::path(pluginFile).parent_path() / "Start-ShowController.log") {
    std::error_code ignored;
    start = std::filesystem::file_size(path, ignored);
    if (start == static_cast<std::uintmax_t>(-1)) start = 0;
  }

  bool Ended() const {
    std::ifstream file(path, std::ios::binary);
    file.seekg(static_cast<std::streamoff>(start));
    std::string line;
    while (std::getline(file, line)) {
      if (line.find("Slide show controller ended.") != std::string::npos) return true;
    }
    return false;
  }

 private:
  std::filesystem::path path;
  std::uintmax_t start = 0;
};

class Demo {
 public:
  Demo(host::Instance& instance, const std::string& folder, const ControllerLog& controller)
      : instance(instance), folder(folder), controller(controller) {}

  host::Picture Frame() {
    instance.ProcessFrame();
    host::Picture picture = instance.ReadOutput();
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    return picture;
  }

  // The first picture that is not `before`, has something in it and stays unchanged.
  bool WaitForNewSlide(const host::Picture& before, host::Picture* shown) {
    const auto end = Clock::now() + kShowLimit;
    host::Picture last;
    auto since = Clock::now();
    while (Clock::now() < end && !controller.Ended()) {
      host::Picture picture = Frame();
      if (picture.rgba != last.rgba) {
        last = std::move(picture);
        since = Clock::now();
      } else if (Clock::now() - since >= kSettled && last.rgba != before.rgba && !Empty(last)) {
        *shown = std::move(last);
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(16));
    }
    return false;
  }

  bool Write(const std::string& name, const host::Picture& picture) {
    std::string error;
    const std::string path = folder + "/" + name;
    if (!host::WritePng(path, picture, &error)) {
      std::fprintf(stderr, "demo: %s\n", error.c_str());
      return false;
    }
    std::printf("written: %s\n", path.c_str());
    return true;
  }

  bool PressRemoteKey(slidra_test::HostDesktop& desktop, int key) {
    if (!desktop.BringToFront() || !desktop.SetKey(key, true)) return false;
    Frame();
    return desktop.SetKey(key, false);
  }

 private:
  static bool Empty(const host::Picture& picture) {
    for (size_t at = 3; at < picture.rgba.size(); at += 4) {
      if (picture.rgba[at] != 0) return false;
    }
    return true;
  }

  host::Instance& instance;
  std::string folder;
  const ControllerLog& controller;
};

int Fail(const char* message) {
  std::fprintf(stderr, "demo: %s\n", message);
  return 1;
}

int RunDemo(host::Plugin& plugin, const std::string& pluginFile, const std::string& deck,
            const std::string& folder, unsigned width, unsigned height) {
  std::unique_ptr<host::Instance> instance = plugin.Instantiate(width, height);
  if (instance == nullptr) return Fail(plugin.LastError().c_str());
  const ControllerLog controller(pluginFile);
  Demo demo(*instance, folder, controller);
  // The controller runs in the plug-in's folder: it gets the deck's full path.
  std::error_code ignored;
  setenv("SLIDRA_PRESENTATION", std::filesystem::absolute(deck, ignored).c_str(), 1);
  instance->SetValue("Remote Control", 1.0f);

  std::printf("=== Browse PPT\n");
  instance->SetValue("Browse PPT", 1.0f);
  demo.Frame();
  instance->SetValue("Browse PPT", 0.0f);
  host::Picture first;
  if (!demo.WaitForNewSlide(host::Picture{}, &first)) {
    return Fail(controller.Ended() ? "the controller ended before a slide arrived"
                                   : "no slide arrived");
  }
  demo.Write("slides-1.png", first);

  slidra_test::HostDesktop desktop;
  std::printf("=== Page Down\n");
  host::Picture second;
  if (!demo.PressRemoteKey(desktop, slidra_test::kPageDown)) return Fail("Page Down failed");
  if (!demo.WaitForNewSlide(first, &second)) return Fail("Page Down showed no new slide");
  demo.Write("slides-2.png", second);

  std::printf("=== Page Up\n");
  host::Picture again;
  if (!demo.PressRemoteKey(desktop, slidra_test::kPageUp)) return Fail("Page Up failed");
  if (!demo.WaitForNewSlide(second, &again)) return Fail("Page Up showed no new slide");
  demo.Write("slides-1-again.png", again);
  std::printf("slide 1 again is %s slide 1\n", again.rgba == first.rgba ? "the same as" : "NOT");

  const char* modes[] = {"fit", "full", "stretch"};
  for (int mode = 0; mode < 3; ++mode) {
    instance->SetValue("Display Mode", static_cast<float>(mode));
    demo.Frame();
    demo.Write(std::string("slides-1-") + modes[mode] + ".png", demo.Frame());
  }
  std::printf("=== teardown\n");
  instance.reset();
  // Teardown returns at once and the controller ends the show on its own: the display the
  // show runs on stays until it has (or its own limit for a stop has passed).
  const auto stopLimit = Clock::now() + kStopLimit;
  while (!controller.Ended() && Clock::now() < stopLimit) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return again.rgba == first.rgba ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  unsigned width = 0;
  unsigned height = 0;
  if (argc != 5 || std::sscanf(argv[4], "%ux%u", &width, &height) != 2 || width == 0 ||
      height == 0) {
    return Fail("usage: arena.exe <plug-in> <deck> <output folder> <width>x<height>");
  }
  std::string error;
  const std::unique_ptr<host::GlContext> context = host::GlContext::Create(&error);
  if (context == nullptr) return Fail(error.c_str());
  std::unique_ptr<host::Plugin> plugin = host::Plugin::Load(argv[1], &error);
  if (plugin == nullptr || !plugin->Initialise()) {
    return Fail(plugin == nullptr ? error.c_str() : plugin->LastError().c_str());
  }
  const int result = RunDemo(*plugin, argv[1], argv[2], argv[3], width, height);
  std::printf("=== the plug-in's log\n");
  for (const std::string& line : plugin->Log().Lines()) std::printf("%s\n", line.c_str());
  return result;
}
