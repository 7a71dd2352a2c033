// One steady frame pass of slideshow-source in a 1920 x 1080 host output while a sender
// publishes 1920 x 1080 frames under the instance's name from another thread: CPU time per
// pass and the heap allocations the pass makes. operator new and the C allocator are replaced
// in this program and count the calls made on the benchmark's thread (host, plug-in, library
// and GL driver included; the sender's thread is not counted). The argument is the sender's
// pause between frames: 33 ms as the relay paces them, 0 for a new frame in nearly every pass.
#include <GL/glew.h>
#include <benchmark/benchmark.h>

#include <atomic>
#include <execinfo.h>
#include <unistd.h>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "host/GlContext.h"
#include "host/PluginHost.h"
#include "tests/spout/SpoutTestSupport.h"

extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* pointer, size_t size);
}

namespace {

thread_local bool counting = false;
thread_local uint64_t newCalls = 0;
thread_local uint64_t mallocCalls = 0;

void* CountedNew(size_t size) {
  if (counting) { ++newCalls; if (newCalls < 4) { counting=false; void* f[30]; int n = backtrace(f, 30); backtrace_symbols_fd(f, n, 2); write(2, "----\n", 5); counting=true; } }
  if (void* pointer = std::malloc(size == 0 ? 1 : size)) return pointer;
  throw std::bad_alloc();
}

}  // namespace

extern "C" {
void* malloc(size_t size) {
  if (counting) { ++mallocCalls; if (mallocCalls < 12 && mallocCalls > 8) { counting=false; void* f[30]; int n = backtrace(f, 30); backtrace_symbols_fd(f, n, 2); write(2, "----\n", 5); counting=true; } }
  return __libc_malloc(size);
}
void* calloc(size_t count, size_t size) {
  if (counting) ++mallocCalls;
  return __libc_calloc(count, size);
}
void* realloc(void* pointer, size_t size) {
  if (counting) ++mallocCalls;
  return __libc_realloc(pointer, size);
}
}

void* operator new(size_t size) {
  return CountedNew(size);
}
void* operator new[](size_t size) {
  return CountedNew(size);
}
void* operator new(size_t size, const std::nothrow_t&) noexcept {
  if (counting) ++newCalls;
  return std::malloc(size == 0 ? 1 : size);
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept {
  if (counting) ++newCalls;
  return std::malloc(size == 0 ? 1 : size);
}
void operator delete(void* pointer) noexcept {
  std::free(pointer);
}
void operator delete[](void* pointer) noexcept {
  std::free(pointer);
}
void operator delete(void* pointer, size_t) noexcept {
  std::free(pointer);
}
void operator delete[](void* pointer, size_t) noexcept {
  std::free(pointer);
}

namespace {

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

void BM_SlidraFramePass(benchmark::State& state) {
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
    if (line.rfind(kWaitingHostMessage, 0) == 0) sender = line.substr(sizeof kWaitingHostMessage - 1);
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

  newCalls = 0;
  mallocCalls = 0;
  counting = true;
  for (auto _ : state) {
    instance->ProcessFrame();
  }
  counting = false;
  glFinish();

  state.counters["new_per_pass"] =
      benchmark::Counter(static_cast<double>(newCalls), benchmark::Counter::kAvgIterations);
  state.counters["malloc_per_pass"] =
      benchmark::Counter(static_cast<double>(mallocCalls), benchmark::Counter::kAvgIterations);
  state.counters["new_total"] = static_cast<double>(newCalls);
  state.counters["malloc_total"] = static_cast<double>(mallocCalls);
}

BENCHMARK(BM_SlidraFramePass)->ArgName("sender_pause_ms")->Arg(33)->Arg(0)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
