// How long one receive call takes while another process of the user misbehaves: it holds the
// registry lock and is stopped, it wrote bytes over the lock word, it tried to shrink the
// sender's frame object, it grew the registry to 4 EiB, it left the registry empty, it runs as
// another user with a sender of the same name, the sender was just killed, or the sender
// publishes as fast as it can. Each case times the calls a host frame makes: ReadFrame of a
// 1920 x 1080 sender (a private copy of the newest frame, no texture) or, where there is no
// frame to take, of a sender that is missing, and ListSenders. Every call is timed on its own;
// max_ms is the slowest. The goal is under 20 ms for every call. Each case works in a registry
// space of its own. Two more cases time the named-event calls a host frame may make (Set,
// Reset, a zero wait) while another process is stopped in the middle of its own calls on the
// event, and after bytes were written over the event.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "spout/transport/FrameReceiver.h"
#include "spout/transport/FrameSender.h"
#include "spout/transport/Registry.h"
#include "tests/spout/TransportSpace.h"

namespace {

using spout::FrameReceiver;
using spout::FrameSender;
using spout_test::Intruder;
using spout_test::TransportSpace;

constexpr uint32_t kWidth = 1920;
constexpr uint32_t kHeight = 1080;

bool SendStamp(FrameSender& sender, uint32_t stamp) {
  const std::vector<uint32_t> pixels = spout_test::Stamped(kWidth, kHeight, stamp);
  return sender.Send(reinterpret_cast<const unsigned char*>(pixels.data()), kWidth, kHeight, false);
}

// Seconds that `call` took.
template <typename Call>
double Seconds(Call&& call) {
  const auto start = std::chrono::steady_clock::now();
  call();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void ReportSlowest(benchmark::State& state, const char* counter, double seconds) {
  state.counters[counter] = seconds * 1000;
}

// The receive calls of one host frame while the situation lasts.
void TimeReceive(benchmark::State& state, FrameReceiver& receiver, const std::string& space,
                 spout::ReadResult expected) {
  spout::Registry registry(space);
  std::vector<std::string> names;
  double slowestRead = 0, slowestList = 0;
  for (auto _ : state) {
    spout_test::Taken taken;
    const double read = Seconds([&] { taken = spout_test::ReadNewest(receiver); });
    const double list = Seconds([&] { registry.ListSenders(&names); });
    state.SetIterationTime(read + list);
    slowestRead = std::max(slowestRead, read);
    slowestList = std::max(slowestList, list);
    if (taken.result != expected) return state.SkipWithError("unexpected read result");
  }
  ReportSlowest(state, "max_read_ms", slowestRead);
  ReportSlowest(state, "max_list_ms", slowestList);
}

// Times the first read of a receiver in a situation that `prepare` makes anew each time.
template <typename Prepare>
void TimeFirstRead(benchmark::State& state, Prepare&& prepare, spout::ReadResult expected) {
  double slowest = 0;
  for (auto _ : state) {
    std::unique_ptr<FrameReceiver> receiver = prepare();
    if (receiver == nullptr) return state.SkipWithError("situation not made");
    spout_test::Taken taken;
    const double read = Seconds([&] { taken = spout_test::ReadNewest(*receiver); });
    state.SetIterationTime(read);
    slowest = std::max(slowest, read);
    if (taken.result != expected) return state.SkipWithError("unexpected read result");
  }
  ReportSlowest(state, "max_read_ms", slowest);
}

// A sender of our own in the space, and a receiver that has taken its first frame.
struct LiveLink {
  explicit LiveLink(const std::string& space)
      : sender(FrameSender::Create("live", space)), receiver("live", space) {}
  bool Ready() {
    return sender != nullptr && SendStamp(*sender, 1) &&
           spout_test::ReadNewest(receiver).result == spout::ReadResult::Frame;
  }
  std::unique_ptr<FrameSender> sender;
  FrameReceiver receiver;
};

void Undisturbed(benchmark::State& state) {
  TransportSpace space;
  LiveLink link(space.name);
  if (!link.Ready()) return state.SkipWithError("no link");
  TimeReceive(state, link.receiver, space.name, spout::ReadResult::Frame);
}

void StoppedLockHolder(benchmark::State& state) {
  TransportSpace space;
  LiveLink link(space.name);
  Intruder holder;
  if (!link.Ready() || !holder.Start("hold-lock " + space.name) ||
      kill(static_cast<pid_t>(holder.process.Id()), SIGSTOP) != 0) {
    return state.SkipWithError("no stopped holder");
  }
  TimeReceive(state, link.receiver, space.name, spout::ReadResult::Frame);
}

void ScribbledLockWord(benchmark::State& state) {
  TransportSpace space;
  LiveLink link(space.name);
  if (!link.Ready() || Intruder::Run("write-lock " + space.name + " 0123456789abcdef") != 0) {
    return state.SkipWithError("no scribbled lock");
  }
  TimeReceive(state, link.receiver, space.name, spout::ReadResult::Frame);
}

// Exit 3: the object refused the cut, and the frames go on.
void ShrunkFrameObject(benchmark::State& state) {
  TransportSpace space;
  LiveLink link(space.name);
  const uint32_t shrink =
      link.Ready() ? Intruder::Run("shrink-frame " + space.name + " live 0") : 1;
  if (shrink != 0 && shrink != 3) return state.SkipWithError("no shrink tried");
  TimeReceive(state, link.receiver, space.name,
              shrink == 3 ? spout::ReadResult::Frame : spout::ReadResult::NoFrame);
}

void RegistryGrownTo4EiB(benchmark::State& state) {
  TransportSpace space;
  LiveLink link(space.name);
  if (!link.Ready() ||
      Intruder::Run("resize-registry " + space.name + " " + std::to_string(1ull << 62)) != 0) {
    return state.SkipWithError("no grown registry");
  }
  FrameReceiver later("live", space.name);
  TimeReceive(state, later, space.name, spout::ReadResult::Frame);
}

// Another process publishes 1920 x 1080 frames without a pause: every read takes the newest
// frame, or gives up on one the sender overtook (Torn), after one copy at most.
void FastSender(benchmark::State& state) {
  TransportSpace space;
  Intruder sender;
  FrameReceiver receiver("fast", space.name);
  if (!sender.Start("send " + space.name + " fast 1920x1080")) {
    return state.SkipWithError("no sender");
  }
  double slowest = 0;
  uint64_t torn = 0;
  for (auto _ : state) {
    spout_test::Taken taken;
    const double read = Seconds([&] { taken = spout_test::ReadNewest(receiver); });
    state.SetIterationTime(read);
    slowest = std::max(slowest, read);
    if (taken.result == spout::ReadResult::Torn) ++torn;
    if (taken.result != spout::ReadResult::Frame && taken.result != spout::ReadResult::Torn) {
      return state.SkipWithError("unexpected read result");
    }
    if (taken.result == spout::ReadResult::Frame && taken.stamp == 0) {
      return state.SkipWithError("a torn frame was handed over");
    }
  }
  ReportSlowest(state, "max_read_ms", slowest);
  state.counters["torn_reads"] = static_cast<double>(torn);
}

// Set, Reset and a zero wait, each timed on its own.
void TimeEventCalls(benchmark::State& state, platform::NamedEvent& event) {
  double slowest = 0;
  for (auto _ : state) {
    const double set = Seconds([&] { event.Set(); });
    const double reset = Seconds([&] { event.Reset(); });
    const double test = Seconds([&] { event.Wait(0); });
    state.SetIterationTime(set + reset + test);
    slowest = std::max({slowest, set, reset, test});
  }
  ReportSlowest(state, "max_call_ms", slowest);
}

void StoppedEventUser(benchmark::State& state) {
  const std::string name = spout_test::UniqueName("hammered event");
  platform::NamedEvent event = platform::NamedEvent::Create(name, false);
  Intruder hammer;
  if (!event.IsValid() || !hammer.Start("hammer-event \"" + name + "\"")) {
    return state.SkipWithError("no event user");
  }
  // Stopped again and again at different points of its calls.
  const pid_t pid = static_cast<pid_t>(hammer.process.Id());
  double slowest = 0;
  for (auto _ : state) {
    kill(pid, SIGSTOP);
    const double set = Seconds([&] { event.Set(); });
    const double reset = Seconds([&] { event.Reset(); });
    const double test = Seconds([&] { event.Wait(0); });
    kill(pid, SIGCONT);
    state.SetIterationTime(set + reset + test);
    slowest = std::max({slowest, set, reset, test});
  }
  ReportSlowest(state, "max_call_ms", slowest);
}

void BytesOverEvent(benchmark::State& state) {
  const std::string name = spout_test::UniqueName("scribbled event");
  platform::NamedEvent event = platform::NamedEvent::Create(name, false);
  const int fd = open(platform::NamedEventObjectName(name).c_str(), O_RDWR);
  struct stat status {};
  if (!event.IsValid() || fd < 0 || fstat(fd, &status) != 0) {
    if (fd >= 0) close(fd);
    return state.SkipWithError("no event");
  }
  const std::vector<char> bytes(static_cast<size_t>(status.st_size), '\xA5');
  const bool written =
      pwrite(fd, bytes.data(), bytes.size(), 0) == static_cast<ssize_t>(bytes.size());
  close(fd);
  if (!written) return state.SkipWithError("nothing written");
  TimeEventCalls(state, event);
}

// The receiver's first call after a creator died before sizing the registry.
void EmptyRegistry(benchmark::State& state) {
  std::unique_ptr<TransportSpace> space;
  TimeFirstRead(
      state,
      [&]() -> std::unique_ptr<FrameReceiver> {
        space = std::make_unique<TransportSpace>();
        if (Intruder::Run("empty-registry " + space->name) != 0) return nullptr;
        return std::make_unique<FrameReceiver>("missing", space->name);
      },
      spout::ReadResult::NoSender);
}

// The first call after the sender was killed, which also sweeps it.
void SenderJustKilled(benchmark::State& state) {
  TransportSpace space;
  TimeFirstRead(
      state,
      [&]() -> std::unique_ptr<FrameReceiver> {
        Intruder sender;
        auto receiver = std::make_unique<FrameReceiver>("killed", space.name);
        if (!sender.Start("send " + space.name + " killed 1920x1080") ||
            spout_test::ReadNewest(*receiver).result != spout::ReadResult::Frame ||
            !sender.Kill()) {
          return nullptr;
        }
        return receiver;
      },
      spout::ReadResult::NoSender);
}

// Another user's sender of the same name in the same space came first (needs root).
void OtherUsersSenderFirst(benchmark::State& state) {
  if (geteuid() != 0) return state.SkipWithError("running as another user needs root");
  TransportSpace space;
  int registered[2], release[2];
  if (pipe(registered) != 0 || pipe(release) != 0) return state.SkipWithError("no pipe");
  const pid_t child = fork();
  if (child == 0) {
    close(release[1]);
    char result = 'n';
    std::unique_ptr<FrameSender> theirs;
    if (setgid(65534) == 0 && setuid(65534) == 0) {
      unsetenv("XDG_RUNTIME_DIR");
      theirs = FrameSender::Create("live", space.name);
      if (theirs != nullptr && SendStamp(*theirs, 7)) result = 'y';
    }
    (void)!write(registered[1], &result, 1);
    char ignored;
    (void)!read(release[0], &ignored, 1);
    theirs.reset();
    platform::SharedMemory::Remove(spout::RegistryObjectName(space.name));
    _exit(0);
  }
  close(registered[1]);
  close(release[0]);
  char result = 'n';
  if (read(registered[0], &result, 1) != 1 || result != 'y') {
    state.SkipWithError("the other user's sender did not run");
  } else {
    LiveLink link(space.name);
    if (link.Ready()) {
      TimeReceive(state, link.receiver, space.name, spout::ReadResult::Frame);
    } else {
      state.SkipWithError("no link");
    }
  }
  close(release[1]);
  close(registered[0]);
  waitpid(child, nullptr, 0);
}

BENCHMARK(Undisturbed)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(StoppedLockHolder)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(ScribbledLockWord)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(ShrunkFrameObject)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(RegistryGrownTo4EiB)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(FastSender)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(EmptyRegistry)->UseManualTime()->Iterations(50)->Unit(benchmark::kMillisecond);
BENCHMARK(SenderJustKilled)->UseManualTime()->Iterations(30)->Unit(benchmark::kMillisecond);
BENCHMARK(OtherUsersSenderFirst)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(StoppedEventUser)->UseManualTime()->Iterations(200)->Unit(benchmark::kMillisecond);
BENCHMARK(BytesOverEvent)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
