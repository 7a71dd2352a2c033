// A 1920 x 1080 BGRA frame (8,294,400 bytes): SendImage on the sender's side, ReceiveTexture
// on the receiver's (texture upload from shared memory, finished with glFinish), both in
// a row, the upload alone, and memcpy of the same bytes as the floor. Sender and receiver are
// separate library objects with their own mappings, as in two processes; a real receiver
// polls once per host frame, which adds up to one host frame to the latency measured here.
// ReceivePass is the receiver's part of one host frame (IsUpdated, then ReceiveTexture) with
// or without a new frame waiting, and counts the heap allocations made inside it on the
// benchmark's thread, each attributed to the module that asked for it (the first caller
// outside the C and C++ runtimes and this program): the frame-sharing library or the GL
// driver; an operator new counts twice, once itself and once for the malloc it makes.
// malloc_per_pass is the plain number of malloc, calloc and realloc calls.
// TransportRead is the transport's part of a receive alone (the newest frame into the
// receiver's private copy, no texture), as the floor of ReceiveTexture beside memcpy. Every
// memcpy runs hot (the same 8 MB again and again, in the cache as far as it fits) and cold
// (buffers taken in turn from a set four times the size of the last-level cache).
#include <GL/glew.h>
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/support/AllocatingModule.h"
#include "bench/support/AllocationCounter.h"
#include "host/GlContext.h"
#include "spout/transport/FrameReceiver.h"
#include "spout/transport/FrameSender.h"
#include "tests/spout/SpoutTestSupport.h"

namespace {

enum Origin { kLibrary, kDriver, kOther, kOriginCount };

thread_local uint64_t byOrigin[kOriginCount] = {};

// Runs with counting paused: the stack walk may allocate itself.
void Attribute() {
  const char* module = bench_support::AllocatingModule("spout_frame_bench");
  Origin origin = kOther;
  if (bench_support::ModuleNameContains(module, "Spout")) {
    origin = kLibrary;
  } else if (bench_support::IsGlDriverModule(module)) {
    origin = kDriver;
  }
  ++byOrigin[origin];
}

}  // namespace

namespace {

constexpr uint32_t kWidth = 1920;
constexpr uint32_t kHeight = 1080;
constexpr size_t kBytes = size_t{kWidth} * kHeight * 4;
constexpr unsigned int kGlBgra = 0x80E1;

host::GlContext* Context() {
  static std::unique_ptr<host::GlContext> context = [] {
    std::string error;
    return host::GlContext::Create(&error);
  }();
  return context.get();
}

// A sender and a receiver of one fresh name, the receiver's texture sized to the frame.
class Link {
 public:
  bool Open(benchmark::State& state) {
    if (!sender.Load() || !receiver.Load()) {
      state.SkipWithError("SpoutLibrary.dll did not load");
      return false;
    }
    const std::string name = spout_test::UniqueName("bench");
    sender->SetSenderName(name.c_str());
    receiver->SetReceiverName(name.c_str());
    if (!sender->SendImage(picture.data(), kWidth, kHeight, kGlBgra, false) ||
        !receiver->IsUpdated() || !receiver->InitTexture(&texture, GL_RGBA, kWidth, kHeight)) {
      state.SkipWithError("no link between sender and receiver");
      return false;
    }
    return true;
  }
  ~Link() {
    receiver.Unload();
    if (texture != 0) glDeleteTextures(1, &texture);
  }

  bool Receive() {
    const bool received =
        receiver->ReceiveTexture(texture, GL_TEXTURE_2D, false, 0) && receiver->IsFrameNew();
    glFinish();
    return received;
  }

  std::vector<uint8_t> picture = spout_test::TestPicture(kWidth, kHeight, 1);
  spout_test::LoadedSpout sender;
  spout_test::LoadedSpout receiver;
  unsigned int texture = 0;
};

void SetFrameCounters(benchmark::State& state) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kBytes);
}

void MemcpyOfOneFrame(benchmark::State& state) {
  std::vector<uint8_t> source(kBytes, 0x5A), target(kBytes);
  for (auto _ : state) {
    std::memcpy(target.data(), source.data(), kBytes);
    benchmark::ClobberMemory();
  }
  SetFrameCounters(state);
}

// Buffers of one frame, taken in turn: each is out of the cache by the time it comes again.
void MemcpyOfOneFrameCold(benchmark::State& state) {
  constexpr size_t kPairs = 8;  // 128 MB against a 32 MB last-level cache
  std::vector<std::vector<uint8_t>> sources(kPairs, std::vector<uint8_t>(kBytes, 0x5A));
  std::vector<std::vector<uint8_t>> targets(kPairs, std::vector<uint8_t>(kBytes, 0));
  size_t next = 0;
  for (auto _ : state) {
    std::memcpy(targets[next].data(), sources[next].data(), kBytes);
    benchmark::ClobberMemory();
    next = (next + 1) % kPairs;
  }
  SetFrameCounters(state);
}

bool TakeNothing(void*, const unsigned char*, uint32_t, uint32_t) {
  return true;
}

void TransportRead(benchmark::State& state) {
  const std::string name = spout_test::UniqueName("bench transport");
  std::unique_ptr<spout::FrameSender> sender = spout::FrameSender::Create(name);
  spout::FrameReceiver receiver(name);
  const std::vector<uint8_t> picture = spout_test::TestPicture(kWidth, kHeight, 1);
  spout::FrameInfo info;
  if (sender == nullptr || !sender->Send(picture.data(), kWidth, kHeight, false) ||
      receiver.ReadFrame(nullptr, TakeNothing, nullptr, &info) != spout::ReadResult::Frame) {
    return state.SkipWithError("no link");
  }
  for (auto _ : state) {
    state.PauseTiming();
    sender->Send(picture.data(), kWidth, kHeight, false);
    state.ResumeTiming();
    const spout::FrameInfo known = info;
    if (receiver.ReadFrame(&known, TakeNothing, nullptr, &info) != spout::ReadResult::Frame) {
      return state.SkipWithError("no new frame read");
    }
  }
  SetFrameCounters(state);
}

void SendImage(benchmark::State& state) {
  if (Context() == nullptr) return state.SkipWithError("no GL context");
  Link link;
  if (!link.Open(state)) return;
  for (auto _ : state) {
    if (!link.sender->SendImage(link.picture.data(), kWidth, kHeight, kGlBgra, false)) {
      return state.SkipWithError("SendImage refused the frame");
    }
  }
  SetFrameCounters(state);
}

void ReceiveTexture(benchmark::State& state) {
  if (Context() == nullptr) return state.SkipWithError("no GL context");
  Link link;
  if (!link.Open(state)) return;
  for (auto _ : state) {
    state.PauseTiming();
    link.sender->SendImage(link.picture.data(), kWidth, kHeight, kGlBgra, false);
    state.ResumeTiming();
    if (!link.Receive()) return state.SkipWithError("no new frame received");
  }
  SetFrameCounters(state);
}

void SendThenReceive(benchmark::State& state) {
  if (Context() == nullptr) return state.SkipWithError("no GL context");
  Link link;
  if (!link.Open(state)) return;
  for (auto _ : state) {
    link.sender->SendImage(link.picture.data(), kWidth, kHeight, kGlBgra, false);
    if (!link.Receive()) return state.SkipWithError("no new frame received");
  }
  SetFrameCounters(state);
}

// One host frame's receive; argument 1: the sender published a new frame before each pass.
void ReceivePass(benchmark::State& state) {
  if (Context() == nullptr) return state.SkipWithError("no GL context");
  Link link;
  if (!link.Open(state)) return;
  const bool newFrames = state.range(0) != 0;
  link.Receive();
  for (uint64_t& count : byOrigin) count = 0;
  bench_support::AllocationCounts counts;
  for (auto _ : state) {
    if (newFrames) {
      state.PauseTiming();
      link.sender->SendImage(link.picture.data(), kWidth, kHeight, kGlBgra, false);
      state.ResumeTiming();
    }
    bool received = false, fresh = false;
    {
      bench_support::CountAllocationsOnThisThread counting(counts, Attribute);
      link.receiver->IsUpdated();
      received = link.receiver->ReceiveTexture(link.texture, GL_TEXTURE_2D, false, 0);
      fresh = link.receiver->IsFrameNew();
    }
    glFinish();
    if (!received || fresh != newFrames) return state.SkipWithError("unexpected receive result");
  }
  const auto perPass = [](uint64_t count) {
    return benchmark::Counter(static_cast<double>(count), benchmark::Counter::kAvgIterations);
  };
  state.counters["malloc_per_pass"] = perPass(counts.mallocCalls);
  state.counters["library_allocs_per_pass"] = perPass(byOrigin[kLibrary]);
  state.counters["driver_allocs_per_pass"] = perPass(byOrigin[kDriver]);
  state.counters["other_allocs_per_pass"] = perPass(byOrigin[kOther]);
}

void TextureUploadAlone(benchmark::State& state) {
  if (Context() == nullptr) return state.SkipWithError("no GL context");
  const std::vector<uint8_t> picture = spout_test::TestPicture(kWidth, kHeight, 1);
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kWidth, kHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  for (auto _ : state) {
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE,
                    picture.data());
    glFinish();
  }
  glDeleteTextures(1, &texture);
  SetFrameCounters(state);
}

BENCHMARK(MemcpyOfOneFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(MemcpyOfOneFrameCold)->Unit(benchmark::kMicrosecond);
BENCHMARK(TransportRead)->Unit(benchmark::kMicrosecond);
BENCHMARK(SendImage)->Unit(benchmark::kMicrosecond);
BENCHMARK(ReceiveTexture)->Unit(benchmark::kMicrosecond);
BENCHMARK(SendThenReceive)->Unit(benchmark::kMicrosecond);
BENCHMARK(ReceivePass)->ArgName("new_frame")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(TextureUploadAlone)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
