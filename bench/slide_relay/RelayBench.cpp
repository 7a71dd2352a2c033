// The read-back copy of a 1920 x 1080 frame whose rows are padded, against one memcpy of the
// same bytes; and how many frames the publishing loop sends per second of real time when
// frames arrive every 10 ms (the 33 ms pacing lets about every fourth through).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/WindowCapture.h"
#include "slide_relay/PublishingLoop.h"
#include "tests/slide_relay/FakeSpoutSender.h"
#include "tests/slide_relay/FakeWindowCapture.h"

namespace {

constexpr uint32_t kWidth = 1920;
constexpr uint32_t kHeight = 1080;
constexpr size_t kRowBytes = kWidth * 4;

int64_t SteadyNanoseconds() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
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
    relay::RelayServices services;
    const int64_t end = SteadyNanoseconds() + kRunNanoseconds;
    services.windowExists = [end](uint64_t) { return SteadyNanoseconds() < end; };
    services.keepRunning = [] { return true; };
    services.steadyNanoseconds = SteadyNanoseconds;
    services.sleepMilliseconds = [](uint32_t milliseconds) {
      std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    };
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

}  // namespace

BENCHMARK_MAIN();
