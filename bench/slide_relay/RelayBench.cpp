// The read-back copy of a 1920 x 1080 frame whose rows are padded, against one memcpy of the
// same bytes; how many frames the publishing loop sends per second of real time when frames
// arrive every 10 ms; and the whole relay path on X11 (capture, read-back, loop) on a
// 1920 x 1080 window that another client repaints all the time: frames sent per second and
// the relay thread's CPU time per sent frame (the X server's share not counted).
#include <X11/Xlib.h>
#include <benchmark/benchmark.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/WindowCapture.h"
#include "platform/posix/X11Connect.h"
#include "slide_relay/PublishingLoop.h"
#include "tests/slide_relay/FakeSpoutSender.h"
#include "tests/slide_relay/FakeWindowCapture.h"
#include "tests/slide_relay/X11TestWindow.h"

namespace {

constexpr uint32_t kWidth = 1920;
constexpr uint32_t kHeight = 1080;
constexpr size_t kRowBytes = kWidth * 4;

int64_t SteadyNanoseconds() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The real clock and sleep; the window "exists" for `runNanoseconds` from now.
relay::RelayServices RealTimeServices(int64_t runNanoseconds) {
  relay::RelayServices services;
  const int64_t end = SteadyNanoseconds() + runNanoseconds;
  services.windowExists = [end](uint64_t) { return SteadyNanoseconds() < end; };
  services.keepRunning = [] { return true; };
  services.steadyNanoseconds = SteadyNanoseconds;
  services.sleepMilliseconds = [](uint32_t milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
  };
  return services;
}

// Row pitch in bytes as the argument: 7680 is tight, 8192 a texture padded to 2048 pixels.
void BM_CopyRowsTightly(benchmark::State& state) {
  const size_t rowPitch = static_cast<size_t>(state.range(0));
  std::vector<uint8_t> source(rowPitch * kHeight, 0x5A);
  std::vector<uint8_t> packed(kRowBytes * kHeight);
  for (auto _ : state) {
    platform::CopyRowsTightly(source.data(), rowPitch, kWidth, kHeight, packed.data());
    benchmark::DoNotOptimize(packed.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kRowBytes * kHeight));
}
BENCHMARK(BM_CopyRowsTightly)->Arg(7680)->Arg(8192)->Arg(7936);

void BM_MemcpyFrame(benchmark::State& state) {
  std::vector<uint8_t> source(kRowBytes * kHeight, 0x5A);
  std::vector<uint8_t> packed(kRowBytes * kHeight);
  for (auto _ : state) {
    std::memcpy(packed.data(), source.data(), packed.size());
    benchmark::DoNotOptimize(packed.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kRowBytes * kHeight));
}
BENCHMARK(BM_MemcpyFrame);

// Two seconds of the real loop with the real clock and sleep; frames of 1920 x 1080.
void BM_PublishingLoopFramesEvery10ms(benchmark::State& state) {
  constexpr int64_t kRunNanoseconds = 2'000'000'000;
  double sentPerSecond = 0;
  double offeredPerSecond = 0;
  for (auto _ : state) {
    relay_test::FakeCaptureRecord record;
    relay_test::FakeCaptureScript script;
    script.windowSize = {static_cast<int32_t>(kWidth), static_cast<int32_t>(kHeight)};
    script.framePeriod = 10'000'000;
    relay_test::FakeWindowCapture capture(script, record, SteadyNanoseconds);
    relay_test::FakeSpoutSender sender(SteadyNanoseconds);
    relay::RelayLog log([] { return platform::LocalTime{}; }, [](const std::string&) {});
    const relay::RelayServices services = RealTimeServices(kRunNanoseconds);
    capture.OpenWindow(1);
    capture.Start();
    const uint64_t sent = relay::RunPublishingLoop(capture, sender, 1, services, log);
    sentPerSecond = static_cast<double>(sent) * 1e9 / kRunNanoseconds;
    offeredPerSecond = static_cast<double>(record.framesTaken) * 1e9 / kRunNanoseconds;
  }
  state.counters["frames_sent_per_s"] = sentPerSecond;
  state.counters["frames_offered_per_s"] = offeredPerSecond;
}
BENCHMARK(BM_PublishingLoopFramesEvery10ms)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

int64_t ThreadCpuNanoseconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
}

// Fills the whole window with a new colour every few milliseconds from a connection of its own.
class Repainter {
 public:
  explicit Repainter(uint64_t window) : thread([this, window] { Paint(window); }) {}
  ~Repainter() {
    painting.store(false);
    thread.join();
  }

 private:
  void Paint(uint64_t window) {
    Display* display = platform::x11::OpenDisplay();
    if (display == nullptr) return;
    GC gc = XCreateGC(display, window, 0, nullptr);
    unsigned long colour = 0;
    while (painting.load()) {
      colour = (colour + 0x030507) & 0xFFFFFF;
      XSetForeground(display, gc, colour);
      XFillRectangle(display, window, gc, 0, 0, kWidth, kHeight);
      XSync(display, False);
      std::this_thread::sleep_for(std::chrono::milliseconds(4));
    }
    XFreeGC(display, gc);
    XCloseDisplay(display);
  }

  std::atomic<bool> painting{true};
  std::thread thread;
};

void BM_X11RelayOnAChangingFullHdWindow(benchmark::State& state) {
  constexpr int64_t kRunNanoseconds = 5'000'000'000;
  if (std::getenv("DISPLAY") == nullptr) {
    state.SkipWithError("needs an X display");
    return;
  }
  relay_test::X11TestWindow window(0, 0, kWidth, kHeight, 0x000000, 0xFFFFFF, 16);
  if (!window.IsOpen()) {
    state.SkipWithError("the window did not open");
    return;
  }
  const Repainter repainter(window.Id());
  double sentPerSecond = 0;
  double cpuMillisecondsPerFrame = 0;
  for (auto _ : state) {
    const std::unique_ptr<platform::WindowCapture> capture = platform::CreateWindowCapture();
    if (!capture->IsSupported()) {
      state.SkipWithError("no Composite extension");
      return;
    }
    capture->OpenWindow(window.Id());
    capture->Start();
    relay_test::FakeSpoutSender sender(SteadyNanoseconds);
    relay::RelayLog log([] { return platform::LocalTime{}; }, [](const std::string&) {});
    const relay::RelayServices services = RealTimeServices(kRunNanoseconds);
    const int64_t cpuBefore = ThreadCpuNanoseconds();
    const uint64_t sent = relay::RunPublishingLoop(*capture, sender, window.Id(), services, log);
    const int64_t cpu = ThreadCpuNanoseconds() - cpuBefore;
    capture->Stop();
    sentPerSecond = static_cast<double>(sent) * 1e9 / kRunNanoseconds;
    cpuMillisecondsPerFrame = sent > 0 ? static_cast<double>(cpu) / 1e6 / sent : 0;
  }
  state.counters["frames_sent_per_s"] = sentPerSecond;
  state.counters["relay_cpu_ms_per_frame"] = cpuMillisecondsPerFrame;
}
BENCHMARK(BM_X11RelayOnAChangingFullHdWindow)
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
