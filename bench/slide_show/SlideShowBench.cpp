// The real slide show's latencies and costs, in the headless host (this program, named
// arena.exe as the host program is) with the real plug-in, the Linux controller, LibreOffice
// Impress, the relay and the frame-sharing library, on the sample deck:
//   BrowseToFirstSlide: "Browse PPT" until the host shows slide 1, split into the show's start
//     (until the controller found the show window), its first paint (until the window shows
//     the slide), capture (until the relay published it) and frame sharing (until the host
//     drew it); ten runs;
//   PageDownToNextSlide: a Page Down through "Remote Control" until the host shows slide 2,
//     split into the step (until the window shows slide 2: plug-in, controller, LibreOffice),
//     capture and frame sharing; twenty runs;
//   StillSlideCpu: five seconds of a still slide with the host drawing 60 frames a second: the
//     relay's and the host's share of one core, and the host's with no show (idle);
//   DeInitGL/Cooperative, DeInitGL/Stubborn: the teardown of an instance whose controller runs
//     the show, as is and stopped (SIGSTOP: it cannot answer the stop), five runs each.
// Min, median and max of the runs (needs Xvfb and LibreOffice). SLIDRA_BENCH_PLUGIN_FOLDER
// measures the plug-in of another build (before and after figures).
#include <GL/glew.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <benchmark/benchmark.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "host/GlContext.h"
#include "host/PluginHost.h"
#include "platform/SharedMemory.h"
#include "spout/transport/SharedLayout.h"
#include "tests/slide_show/DeckPictures.h"
#include "tests/spout/SharedObjects.h"
#include "tests/support/HostDesktop.h"

namespace {

using Clock = std::chrono::system_clock;
constexpr auto kLimit = std::chrono::seconds(90);
// A point of the slide colour, away from the band and the text.
constexpr double kProbeX = 0.3;
constexpr double kProbeY = 0.5;

double Seconds(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

std::string ReadAll(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return "";
  std::string text;
  char buffer[65536];
  size_t count;
  while ((count = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, count);
  std::fclose(file);
  return text;
}

// The stamp "[YYYY-MM-DD hh:mm:ss.mmm]" of a controller log line as a time point.
Clock::time_point StampOf(const std::string& line) {
  std::tm parts{};
  int milliseconds = 0;
  std::sscanf(line.c_str(), "[%d-%d-%d %d:%d:%d.%d]", &parts.tm_year, &parts.tm_mon, &parts.tm_mday,
              &parts.tm_hour, &parts.tm_min, &parts.tm_sec, &milliseconds);
  parts.tm_year -= 1900;
  parts.tm_mon -= 1;
  parts.tm_isdst = -1;
  return Clock::from_time_t(std::mktime(&parts)) + std::chrono::milliseconds(milliseconds);
}

bool Near(uint8_t red, uint8_t green, uint8_t blue, deck_slides::Colour colour) {
  const uint8_t pixel[3] = {red, green, blue};
  return deck_test::Near(pixel, colour);
}

class Bench {
 public:
  bool Start(std::string* error) {
    context = host::GlContext::Create(error);
    if (context == nullptr) return false;
    plugin = host::Plugin::Load(folder + "/slideshow-source.so", error);
    if (plugin == nullptr || !plugin->Initialise()) return false;
    display = XOpenDisplay(nullptr);
    return display != nullptr;
  }
  ~Bench() {
    instance.reset();
    if (display != nullptr) XCloseDisplay(display);
  }

  // A new instance browses the deck; the marks of its way to slide 1.
  bool Browse(std::vector<double>* splits) {
    instance.reset();
    // The teardown returns before the show has gone; the next starts from nothing.
    WaitUntilEnded(lastController);
    instance = plugin->Instantiate(320, 180);
    if (instance == nullptr) return false;
    instance->SetValue("Remote Control", 1.0f);
    sender.clear();
    for (const std::string& line : plugin->Log().Lines()) {
      const std::string prefix = "Slidra: receiver waiting for sender: ";
      if (line.rfind(prefix, 0) == 0) sender = line.substr(prefix.size());
    }
    logBytes = ReadAll(folder + "/Start-ShowController.log").size();
    window = 0;
    const Clock::time_point start = Clock::now();
    instance->SetValue("Browse PPT", 1.0f);
    instance->SetValue("Browse PPT", 0.0f);
    Clock::time_point windowFound;
    const bool shown = Follow(1, start, &windowFound, splits);
    lastController = ControllerPid();
    return shown;
  }

  // Back to slide 1 (not timed), then a Page Down until slide 2.
  bool PageDown(std::vector<double>* splits) {
    if (!PressRemoteKey(slidra_test::kPageUp)) return false;
    if (!Follow(1, Clock::now(), nullptr, nullptr)) return false;
    // The step back has settled in the show (an operator does not press twice in 100 ms).
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const Clock::time_point start = Clock::now();
    if (!PressRemoteKey(slidra_test::kPageDown)) return false;
    return Follow(2, start, nullptr, splits);
  }

  // Five seconds of the shown slide at 60 host frames a second (no read-back); the relay's and
  // the host's CPU time in percent of one core. With `show` false, the same without a show.
  bool StillSlide(bool show, double* relayPercent, double* hostPercent) {
    if (show) {
      if (instance == nullptr && !Browse(nullptr)) return false;
      // Let the start's paints pass.
      Pace(std::chrono::seconds(2));
    } else {
      instance.reset();
      instance = plugin->Instantiate(320, 180);
      if (instance == nullptr) return false;
    }
    const pid_t relay = show ? RelayPid() : 0;
    const double relayBefore = relay != 0 ? ProcessCpuSeconds(relay) : 0;
    const double hostBefore = OwnCpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    Pace(std::chrono::seconds(5));
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    *hostPercent = 100.0 * (OwnCpuSeconds() - hostBefore) / wall;
    *relayPercent = relay != 0 ? 100.0 * (ProcessCpuSeconds(relay) - relayBefore) / wall : 0;
    if (!show) instance.reset();
    return true;
  }

  // A show runs (slide 1); then the teardown, with the controller stopped first when
  // `stubborn`. The time the host's thread spent in DeInitGL and the destructor.
  bool Teardown(bool stubborn, double* seconds) {
    instance.reset();
    if (!Browse(nullptr)) return false;
    const pid_t controller = ControllerPid();
    if (controller == 0) return false;
    lastController = 0;
    if (stubborn) kill(controller, SIGSTOP);
    const auto start = std::chrono::steady_clock::now();
    instance.reset();
    *seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (stubborn) kill(controller, SIGCONT);
    WaitUntilEnded(controller);
    return true;
  }

 private:
  // Until the process has ended (a zombie has: its parent is the plug-in's waiting thread).
  static void WaitUntilEnded(pid_t pid) {
    const auto limit = std::chrono::steady_clock::now() + kLimit;
    while (pid != 0 && std::chrono::steady_clock::now() < limit) {
      const std::string stat = ReadAll("/proc/" + std::to_string(pid) + "/stat");
      const size_t close = stat.rfind(')');
      if (close == std::string::npos || close + 2 >= stat.size() || stat[close + 2] == 'Z') return;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }

  void Pace(std::chrono::steady_clock::duration duration) {
    const auto end = std::chrono::steady_clock::now() + duration;
    auto next = std::chrono::steady_clock::now();
    while (next < end) {
      instance->ProcessFrame();
      next += std::chrono::microseconds(16667);
      std::this_thread::sleep_until(next);
    }
  }

  static double OwnCpuSeconds() {
    timespec time{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &time);
    return static_cast<double>(time.tv_sec) + time.tv_nsec / 1e9;
  }

  // User and system time from /proc/<pid>/stat (fields 14 and 15, after the name's ")").
  static double ProcessCpuSeconds(pid_t pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    const std::string stat((std::istreambuf_iterator<char>(file)),
                           std::istreambuf_iterator<char>());
    const size_t close = stat.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream fields(stat.substr(close + 2));
    std::string skipped;
    for (int field = 3; field < 14; ++field) fields >> skipped;
    double user = 0;
    double system = 0;
    fields >> user >> system;
    return (user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
  }

  // The number after `marker` in the controller log since the last browse; 0 when none.
  pid_t LoggedNumber(const std::string& marker) {
    const std::string log = ReadAll(folder + "/Start-ShowController.log").substr(logBytes);
    const size_t at = log.find(marker);
    return at == std::string::npos ? 0
                                   : static_cast<pid_t>(std::stol(log.substr(at + marker.size())));
  }
  pid_t RelayPid() { return LoggedNumber("SlideRelay started (PID="); }
  pid_t ControllerPid() {
    const std::string log = ReadAll(folder + "/Start-ShowController.log").substr(logBytes);
    const size_t at = log.find("] [");
    return at == std::string::npos ? 0 : static_cast<pid_t>(std::stol(log.substr(at + 3)));
  }

  bool PressRemoteKey(int key) {
    if (!desktop.BringToFront() || !desktop.SetKey(key, true)) return false;
    Frame();
    return desktop.SetKey(key, false);
  }

  host::Picture Frame() {
    instance->ProcessFrame();
    host::Picture picture = instance->ReadOutput();
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    return picture;
  }

  // Polls until the host shows `slide`, marking when the show window, its paint and the
  // published frame first show it. With `windowFound`, the show's start is the first split.
  bool Follow(int slide, Clock::time_point start, Clock::time_point* windowFound,
              std::vector<double>* splits) {
    const deck_slides::Colour colour = deck_slides::SlideColour(slide);
    std::optional<Clock::time_point> painted, published;
    while (Clock::now() - start < kLimit) {
      const host::Picture picture = Frame();
      const Clock::time_point now = Clock::now();
      if (window == 0) FindWindow(windowFound);
      if (window != 0 && !painted && WindowShows(colour)) painted = now;
      if (!published && PublishedShows(colour)) published = now;
      if (deck_test::ShowsDeckSlide(picture, slide)) {
        if (splits != nullptr) {
          const Clock::time_point paint = painted.value_or(now);
          const Clock::time_point sent = std::max(published.value_or(now), paint);
          splits->clear();
          if (windowFound != nullptr) {
            splits->push_back(Seconds(start, *windowFound));
            splits->push_back(Seconds(*windowFound, paint));
          } else {
            splits->push_back(Seconds(start, paint));
          }
          splits->push_back(Seconds(paint, sent));
          splits->push_back(Seconds(sent, now));
          splits->push_back(Seconds(start, now));
        }
        return true;
      }
    }
    return false;
  }

  void FindWindow(Clock::time_point* found) {
    const std::string log = ReadAll(folder + "/Start-ShowController.log").substr(logBytes);
    const std::string marker = "Slide show window ";
    const size_t at = log.find(marker);
    if (at == std::string::npos) return;
    const size_t lineStart = log.rfind('\n', at);
    window = std::stoul(log.substr(at + marker.size()));
    if (found != nullptr)
      *found = StampOf(log.substr(lineStart == std::string::npos ? 0 : lineStart + 1));
  }

  bool WindowShows(deck_slides::Colour colour) {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes)) return false;
    XImage* image =
        XGetImage(display, window, static_cast<int>(attributes.width * kProbeX),
                  static_cast<int>(attributes.height * kProbeY), 1, 1, AllPlanes, ZPixmap);
    if (image == nullptr) return false;
    const unsigned long pixel = XGetPixel(image, 0, 0);
    XDestroyImage(image);
    return Near((pixel >> 16) & 0xFF, (pixel >> 8) & 0xFF, pixel & 0xFF, colour);
  }

  // The probe point of the frame the relay published last (B, G, R, A bytes).
  bool PublishedShows(deck_slides::Colour colour) {
    spout_test::RegistryView registry;
    const spout::RegistrySlot* registered = registry.SlotOf(sender);
    if (registered == nullptr || registered->generation.load() == 0) return false;
    spout_test::FrameView frame(*registered, sender);
    if (!frame.IsValid()) return false;
    const auto* header = static_cast<const spout::FrameHeader*>(frame.Data());
    const uint32_t width = header->width.load();
    const uint32_t height = header->height.load();
    const uint32_t slot = header->publishedSlot.load() % spout::kFrameSlots;
    const size_t at = spout::kFramePixelOffset + slot * header->capacity +
                      (size_t{static_cast<uint32_t>(height * kProbeY)} * width +
                       static_cast<uint32_t>(width * kProbeX)) *
                          4;
    if (width == 0 || at + 4 > frame.Size()) return false;
    const auto* pixel = static_cast<const uint8_t*>(frame.Data()) + at;
    return Near(pixel[2], pixel[1], pixel[0], colour);
  }

  std::unique_ptr<host::GlContext> context;
  std::unique_ptr<host::Plugin> plugin;
  std::unique_ptr<host::Instance> instance;
  slidra_test::HostDesktop desktop;
  Display* display = nullptr;
  Window window = 0;
  std::string sender;
  size_t logBytes = 0;
  pid_t lastController = 0;
  const std::string folder = std::getenv("SLIDRA_BENCH_PLUGIN_FOLDER") != nullptr
                                 ? std::getenv("SLIDRA_BENCH_PLUGIN_FOLDER")
                                 : DELIVERY_DIR;
};

Bench* bench = nullptr;

void Report(benchmark::State& state, const std::vector<const char*>& names,
            const std::vector<double>& splits) {
  for (size_t index = 0; index < names.size(); ++index) {
    state.counters[names[index]] = benchmark::Counter(splits[index] * 1000.0);
  }
  state.SetIterationTime(splits.back());
}

void BrowseToFirstSlide(benchmark::State& state) {
  std::vector<double> splits;
  for (auto _ : state) {
    if (!bench->Browse(&splits)) {
      state.SkipWithError("slide 1 did not arrive");
      return;
    }
    Report(state, {"show_start_ms", "first_paint_ms", "capture_ms", "sharing_ms"}, splits);
  }
}

void PageDownToNextSlide(benchmark::State& state) {
  std::vector<double> splits;
  for (auto _ : state) {
    if (!bench->PageDown(&splits)) {
      state.SkipWithError("slide 2 did not arrive");
      return;
    }
    Report(state, {"step_ms", "capture_ms", "sharing_ms"}, splits);
  }
}

void StillSlideCpu(benchmark::State& state) {
  for (auto _ : state) {
    double relay = 0;
    double host = 0;
    double idleRelay = 0;
    double idleHost = 0;
    if (!bench->StillSlide(false, &idleRelay, &idleHost) ||
        !bench->StillSlide(true, &relay, &host)) {
      state.SkipWithError("no show");
      return;
    }
    state.counters["relay_cpu_percent"] = relay;
    state.counters["host_cpu_percent"] = host;
    state.counters["host_idle_cpu_percent"] = idleHost;
    state.SetIterationTime(5.0);
  }
}

void DeInitGL(benchmark::State& state) {
  for (auto _ : state) {
    double seconds = 0;
    if (!bench->Teardown(state.range(0) != 0, &seconds)) {
      state.SkipWithError("no show");
      return;
    }
    state.SetIterationTime(seconds);
  }
}

double Min(const std::vector<double>& values) {
  return *std::min_element(values.begin(), values.end());
}
double Max(const std::vector<double>& values) {
  return *std::max_element(values.begin(), values.end());
}

// One run per repetition, each timed by the run itself.
void Runs(benchmark::internal::Benchmark* benchmark, int runs) {
  benchmark->Iterations(1)
      ->Repetitions(runs)
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond)
      ->ComputeStatistics("min", Min)
      ->ComputeStatistics("max", Max)
      ->ReportAggregatesOnly(true);
}

void TenRuns(benchmark::internal::Benchmark* benchmark) {
  Runs(benchmark, 10);
}
void TwentyRuns(benchmark::internal::Benchmark* benchmark) {
  Runs(benchmark, 20);
}
void FiveRuns(benchmark::internal::Benchmark* benchmark) {
  Runs(benchmark, 5);
}

}  // namespace

BENCHMARK(BrowseToFirstSlide)->Apply(TenRuns);
BENCHMARK(PageDownToNextSlide)->Apply(TwentyRuns);
BENCHMARK(StillSlideCpu)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(DeInitGL)->ArgName("stubborn")->Arg(0)->Arg(1)->Apply(FiveRuns);

int main(int argc, char** argv) {
  setenv("SLIDRA_PRESENTATION", DECK_DIR "/slides.pptx", 1);
  Bench real;
  std::string error;
  if (!real.Start(&error)) {
    std::fprintf(stderr, "slide show bench: %s\n", error.c_str());
    return 1;
  }
  bench = &real;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
