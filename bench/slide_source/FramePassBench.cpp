// One steady frame pass of slideshow-source in a 1920 x 1080 host output while a sender
// publishes 1920 x 1080 frames under the instance's name from another thread: time per pass
// and the heap allocations the pass makes: the calls made on the benchmark's thread (the
// sender's thread is not counted). The census variant also finds, for every allocation, the
// module that asked for it (the first caller outside the C and C++ runtimes and this program):
// the plug-in, the frame-sharing library or the GL driver. The argument is the sender's pause
// between frames: 1000 ms for a slide that stands still, 33 ms as the relay paces a changing
// window, 5 ms for a new frame in most passes.
#include <GL/glew.h>
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/AllocatingModule.h"
#include "bench/support/AllocationCounter.h"
#include "host/GlContext.h"
#include "host/PluginHost.h"
#include "tests/spout/SpoutTestSupport.h"

namespace {

enum Origin { kPlugin, kLibrary, kDriver, kOther, kOriginCount };

thread_local uint64_t byOrigin[kOriginCount] = {};

// Runs with counting paused: the stack walk may allocate itself.
void Attribute() {
  const char* module = bench_support::AllocatingModule("slidra_frame_pass_bench");
  Origin origin = kOther;
  if (bench_support::ModuleNameContains(module, "slideshow-source")) {
    origin = kPlugin;
  } else if (bench_support::ModuleNameContains(module, "Spout")) {
    origin = kLibrary;
  } else if (bench_support::IsGlDriverModule(module)) {
    origin = kDriver;
  }
  ++byOrigin[origin];
}

constexpr uint32_t kWidth = 1920;
constexpr uint32_t kHeight = 1080;
constexpr unsigned int kGlBgra = 0x80E1;
constexpr char kWaitingHostMessage[] = "Slidra: receiver waiting for sender: ";

// One per process: Xvfb may refuse a display connection opened right after one was closed.
host::GlContext* Context(std::string* error) {
  static std::string creationError;
  static std::unique_ptr<host::GlContext> context = host::GlContext::Create(&creationError);
  *error = creationError;
  return context.get();
}

// Publishes under `name` until stopped, pausing `pauseMilliseconds` between frames.
class SenderThread {
 public:
  SenderThread(std::string name, int pauseMilliseconds)
      : name(std::move(name)), pause(pauseMilliseconds), thread([this] { Run(); }) {}
  ~SenderThread() {
    running = false;
    thread.join();
  }
  bool Failed() const { return failed; }

 private:
  void Run() {
    spout_test::LoadedSpout sender;
    if (!sender.Load()) {
      failed = true;
      return;
    }
    sender->SetSenderName(name.c_str());
    // Opaque red in B, G, R, A order.
    std::vector<uint8_t> picture(size_t{kWidth} * kHeight * 4, 0);
    for (size_t at = 0; at < picture.size(); at += 4) {
      picture[at + 2] = 255;
      picture[at + 3] = 255;
    }
    while (running) {
      sender->SendImage(picture.data(), kWidth, kHeight, kGlBgra, false);
      std::this_thread::sleep_for(std::chrono::milliseconds(pause));
    }
    sender->ReleaseSender(0);
  }

  std::string name;
  int pause;
  std::atomic<bool> running{true};
  std::atomic<bool> failed{false};
  std::thread thread;
};

void RunFramePass(benchmark::State& state, bool census) {
  std::string error;
  if (Context(&error) == nullptr) {
    state.SkipWithError(error.c_str());
    return;
  }
  auto plugin = host::Plugin::Load(spout_test::DeliveryFolder() + "slideshow-source.so", &error);
  if (plugin == nullptr || !plugin->Initialise()) {
    state.SkipWithError("the plug-in did not load");
    return;
  }
  auto instance = plugin->Instantiate(kWidth, kHeight);
  std::string sender;
  for (const std::string& line : plugin->Log().Lines()) {
    if (line.rfind(kWaitingHostMessage, 0) == 0)
      sender = line.substr(sizeof kWaitingHostMessage - 1);
  }
  if (instance == nullptr || sender.empty()) {
    state.SkipWithError("no receiving instance");
    return;
  }

  SenderThread publisher(sender, static_cast<int>(state.range(0)));
  // Until the slide is on screen: the texture has the sender's size and frames are drawn.
  const auto warmEnd = std::chrono::steady_clock::now() + std::chrono::seconds(1);
  while (std::chrono::steady_clock::now() < warmEnd) instance->ProcessFrame();
  glFinish();
  const host::Picture warm = instance->ReadOutput();
  const uint8_t* centre = &warm.rgba[(size_t{kHeight / 2} * kWidth + kWidth / 2) * 4];
  if (publisher.Failed() || centre[0] != 255 || centre[3] != 255) {
    state.SkipWithError("no slide reached the output");
    return;
  }

  bench_support::AllocationCounts allocations;
  for (uint64_t& count : byOrigin) count = 0;
  {
    const bench_support::CountAllocationsOnThisThread counting(allocations,
                                                               census ? Attribute : nullptr);
    for (auto _ : state) {
      instance->ProcessFrame();
    }
  }
  glFinish();

  const auto perPass = [](uint64_t count) {
    return benchmark::Counter(static_cast<double>(count), benchmark::Counter::kAvgIterations);
  };
  if (census) {
    state.counters["plugin_per_pass"] = perPass(byOrigin[kPlugin]);
    state.counters["library_per_pass"] = perPass(byOrigin[kLibrary]);
    state.counters["driver_per_pass"] = perPass(byOrigin[kDriver]);
    state.counters["other_per_pass"] = perPass(byOrigin[kOther]);
  } else {
    state.counters["new_per_pass"] = perPass(allocations.newCalls);
    state.counters["malloc_per_pass"] = perPass(allocations.mallocCalls);
  }
}

void BM_SlidraFramePass(benchmark::State& state) {
  RunFramePass(state, false);
}
void BM_SlidraFramePassAllocationCensus(benchmark::State& state) {
  RunFramePass(state, true);
}

BENCHMARK(BM_SlidraFramePass)
    ->ArgName("sender_pause_ms")
    ->Arg(1000)
    ->Arg(33)
    ->Arg(5)
    ->UseRealTime();
BENCHMARK(BM_SlidraFramePassAllocationCensus)
    ->ArgName("sender_pause_ms")
    ->Arg(1000)
    ->Arg(33)
    ->Arg(5)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
