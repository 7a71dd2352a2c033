// A child process for the platform tests: one small behaviour per mode, chosen by the first
// argument. Exit codes: the mode's result, 2 for bad arguments, 3 for a failed step.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/ConsoleStop.h"
#include "platform/Files.h"
#include "platform/NamedEvent.h"
#include "platform/Process.h"
#include "platform/Time.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

constexpr uint32_t kWaitMilliseconds = 60000;
// Outlives the tests that kill it, yet ends within the test timeout should the kill fail.
constexpr uint32_t kChildSleepMilliseconds = 20000;
// Longer than any wait for it to end (30 s), so that only the end of its tree can end it.
constexpr uint32_t kGrandchildSleepMilliseconds = 90000;
std::atomic<bool> stopRequested{false};

void OnStop() {
  stopRequested.store(true);
}

// append PATH COUNT TAG file|stream: COUNT numbered lines, each in one write.
int Append(const std::string& path, int count, const std::string& tag, const std::string& how) {
  platform::AppendStream stream;
  if (how == "stream" && !stream.Open(path)) return 3;
  for (int index = 0; index < count; ++index) {
    char number[16];
    std::snprintf(number, sizeof(number), "%05d", index);
    const std::string line = tag + " " + number + " " + std::string(200, 'x') + "\r\n";
    const bool written = how == "stream" ? stream.Write(line) : platform::AppendToFile(path, line);
    if (!written) return 3;
  }
  return 0;
}

// relay WAIT SET: waits for one event opened by name, then sets another.
int Relay(const std::string& waitName, const std::string& setName) {
  platform::NamedEvent waitFor = platform::NamedEvent::Open(waitName);
  platform::NamedEvent toSet = platform::NamedEvent::Open(setName);
  if (!waitFor.IsValid() || !toSet.IsValid()) return 3;
  if (waitFor.Wait(kWaitMilliseconds) != platform::WaitResult::Signalled) return 3;
  return toSet.Set() ? 0 : 3;
}

// wait-after-ready READY EVENT: sets READY, then waits on EVENT.
int WaitAfterReady(const std::string& readyName, const std::string& eventName) {
  platform::NamedEvent ready = platform::NamedEvent::Open(readyName);
  platform::NamedEvent event = platform::NamedEvent::Open(eventName);
  if (!ready.IsValid() || !event.IsValid() || !ready.Set()) return 3;
  return event.Wait(kWaitMilliseconds) == platform::WaitResult::Signalled ? 0 : 3;
}

// hold-signalled NAME READY: creates the auto-reset event NAME signalled, sets READY and
// holds NAME until killed.
int HoldSignalled(const std::string& name, const std::string& readyName) {
  platform::NamedEvent held = platform::NamedEvent::Create(name, false);
  platform::NamedEvent ready = platform::NamedEvent::Open(readyName);
  if (!held.IsValid() || !ready.IsValid() || !held.Set() || !ready.Set()) return 3;
  platform::SleepMilliseconds(kWaitMilliseconds);
  return 0;
}

// console-stop READY_FILE: installs the stop handler, announces it in READY_FILE and exits 0
// once a stop request arrives.
int ConsoleStop(const std::string& readyFile) {
  if (!platform::InstallConsoleStopHandler(OnStop)) return 3;
  if (!platform::AppendToFile(readyFile, "ready\n")) return 3;
  const uint64_t deadline = platform::TickMilliseconds() + kWaitMilliseconds;
  while (!stopRequested.load() && platform::TickMilliseconds() < deadline) {
    platform::SleepMilliseconds(5);
  }
  return stopRequested.load() ? 0 : 4;
}

// start-child ID_FILE stay|exit: starts a child of its own that sleeps, writes the child's id
// to ID_FILE, then sleeps as long or ends at once (leaving the child running).
int StartChild(const std::string& idFile, const std::string& then) {
  platform::Process child = platform::Process::StartHidden(
      "platform_core_child sleep " + std::to_string(kGrandchildSleepMilliseconds), "");
  if (!child.IsValid()) return 3;
  if (!platform::AppendToFile(idFile, std::to_string(child.Id()) + "\n")) return 3;
  if (then == "stay") platform::SleepMilliseconds(kChildSleepMilliseconds);
  return 0;
}

#ifdef _WIN32
// first-window: 0 when the parent left the first window's state to this program, else 10 plus
// the show state it forced.
int FirstWindowState() {
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  GetStartupInfoW(&startup);
  return (startup.dwFlags & STARTF_USESHOWWINDOW) != 0 ? 10 + startup.wShowWindow : 0;
}
#endif

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const std::string mode = argv[1];
  if (mode == "exit" && argc == 3) return std::atoi(argv[2]);
  if (mode == "count-args") return argc - 2;
  if (mode == "file-present" && argc == 3) return platform::FileAttributesReadable(argv[2]) ? 0 : 3;
  if (mode == "sleep" && argc == 3) {
    platform::SleepMilliseconds(static_cast<uint32_t>(std::atoi(argv[2])));
    return 0;
  }
  if (mode == "append" && argc == 6) return Append(argv[2], std::atoi(argv[3]), argv[4], argv[5]);
  if (mode == "relay" && argc == 4) return Relay(argv[2], argv[3]);
  if (mode == "wait-after-ready" && argc == 4) return WaitAfterReady(argv[2], argv[3]);
  if (mode == "hold-signalled" && argc == 4) return HoldSignalled(argv[2], argv[3]);
  if (mode == "console-stop" && argc == 3) return ConsoleStop(argv[2]);
  if (mode == "start-child" && argc == 4) return StartChild(argv[2], argv[3]);
#ifdef _WIN32
  if (mode == "first-window") return FirstWindowState();
#endif
  return 2;
}
