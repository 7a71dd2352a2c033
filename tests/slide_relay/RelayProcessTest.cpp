// The built SlideRelay.exe run as its own process from a folder of its own: exit codes, the
// log beside it or in the folder it is given, UTF-8 sender names from the real command line,
// the controller's guard, and, on Linux with a display, publishing another client's window
// until the window closes, a stop signal comes or the process that started it ends.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>

#include "controller/CommandLineQuoting.h"
#include "platform/Process.h"
#include "slide_relay/CommandLine.h"

#ifdef _WIN32
#include <windows.h>

#include "platform/WindowCapture.h"
#else
#include <signal.h>

#include "tests/slide_relay/X11TestWindow.h"
#endif

namespace {

namespace fs = std::filesystem;

constexpr uint32_t kExitPatienceMilliseconds = 30000;
constexpr auto kLogPatience = std::chrono::seconds(30);
const std::string kUnicodeName =
    "Gr\xC3\xBC\xC3\x9F"
    "e \xE2\x9C\x93 \xF0\x9F\x8E\xAC";

// A fresh folder holding a copy of the built relay and, when named, one fake library.
fs::path RelayFolder(const std::string& name, const char* library) {
  const fs::path folder = fs::path(TEST_OUTPUT_DIR) / "relay_runs" / name;
  fs::remove_all(folder);
  fs::create_directories(folder);
  fs::copy_file(fs::path(DELIVERY_DIR) / "SlideRelay.exe", folder / "SlideRelay.exe");
  if (library != nullptr) {
    fs::copy_file(fs::path(TEST_OUTPUT_DIR) / "relay_libraries" / library / "SpoutLibrary.dll",
                  folder / "SpoutLibrary.dll");
  }
  return folder;
}

platform::Process StartRelay(const fs::path& folder, const std::string& arguments) {
  const std::string program = (folder / "SlideRelay.exe").string();
  return platform::Process::StartHidden("\"" + program + "\" " + arguments, folder.string());
}

std::optional<uint32_t> ExitCodeOf(platform::Process& process) {
  if (!process.WaitForExit(kExitPatienceMilliseconds)) {
    process.Terminate(99);
    return std::nullopt;
  }
  return process.ExitCode();
}

std::string LogOf(const fs::path& folder) {
  std::ifstream file(folder / "SlideRelay.log", std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

bool LogContains(const std::string& log, const std::string& text) {
  return log.find(text) != std::string::npos;
}

TEST(RelayProcessTest, NoArgumentsEndWithCode2AndTheMessageInTheLog) {
  const fs::path folder = RelayFolder("no_arguments", nullptr);
  platform::Process relay = StartRelay(folder, "");
  ASSERT_TRUE(relay.IsValid());
  EXPECT_EQ(ExitCodeOf(relay), 2u);
  const std::string log = LogOf(folder);
  EXPECT_TRUE(LogContains(log,
                          "] ERROR: A valid PowerPoint Slide Show window handle is required "
                          "(--hwnd)."))
      << log;
  EXPECT_FALSE(LogContains(log, "bridge starting")) << log;
  // The version comes first, so a log sent in by an operator says which relay wrote it.
  const size_t stampEnd = log.find("] ");
  ASSERT_NE(stampEnd, std::string::npos) << log;
  EXPECT_EQ(log.substr(stampEnd + 2, log.find_first_of("\r\n") - stampEnd - 2),
            relay::VersionText())
      << log;
}

TEST(RelayProcessTest, VersionEndsWithCode0AndLeavesTheLogAlone) {
  const fs::path folder = RelayFolder("version", nullptr);
  platform::Process relay = StartRelay(folder, "--version");
  ASSERT_TRUE(relay.IsValid());
  EXPECT_EQ(ExitCodeOf(relay), 0u);
  EXPECT_FALSE(fs::exists(folder / "SlideRelay.log"));
}

TEST(RelayProcessTest, TheLogGoesToTheFolderGivenAndNowhereWhenThatIsEmpty) {
  const fs::path folder = RelayFolder("log_folder", nullptr);
  const fs::path logs = folder / "logs";
  fs::create_directory(logs);
  const std::string logFolder = logs.string() + static_cast<char>(fs::path::preferred_separator);
  platform::Process relay =
      StartRelay(folder, "--hwnd 0 --log-folder " + controller::QuotedArgument(logFolder));
  ASSERT_TRUE(relay.IsValid());
  EXPECT_EQ(ExitCodeOf(relay), 2u);
  EXPECT_FALSE(fs::exists(folder / "SlideRelay.log"));
  EXPECT_TRUE(LogContains(LogOf(logs), "] ERROR: A valid PowerPoint Slide Show window handle"))
      << LogOf(logs);

  platform::Process unlogged = StartRelay(folder, "--hwnd 0 --log-folder \"\"");
  ASSERT_TRUE(unlogged.IsValid());
  EXPECT_EQ(ExitCodeOf(unlogged), 2u);
  EXPECT_FALSE(fs::exists(folder / "SlideRelay.log"));
}

// A process as the guard names it: its id and its start time.
struct Named {
  uint32_t id;
  uint64_t start;
};

Named NameOf(platform::Process& process) {
  return {process.Id(), process.StartTime().value_or(0)};
}

Named Self() {
  platform::Process self = platform::Process::Open(platform::CurrentProcessId());
  return NameOf(self);
}

// Guards stand in for the processes a guard watches: one that watches this test process is an
// idle process that runs until it is terminated (or the test ends); one that watches another
// ends with that one.
platform::Process StartGuard(const fs::path& folder, Named controller, Named host,
                             uint32_t graceMilliseconds) {
  return StartRelay(folder, "--guard-controller " + std::to_string(controller.id) +
                                " --controller-start " + std::to_string(controller.start) +
                                " --host-process " + std::to_string(host.id) + " --host-start " +
                                std::to_string(host.start) + " --grace " +
                                std::to_string(graceMilliseconds));
}

platform::Process StartIdle(const fs::path& folder) {
  return StartGuard(folder, Self(), Self(), 0);
}

TEST(ControllerGuardTest, AControllerStuckAfterItsHostEndsIsTerminatedAfterTheGrace) {
  const fs::path folder = RelayFolder("guard_stuck", nullptr);
  platform::Process host = StartIdle(folder);
  platform::Process controller = StartIdle(folder);
  ASSERT_TRUE(host.IsValid() && controller.IsValid());
  platform::Process guard = StartGuard(folder, NameOf(controller), NameOf(host), 1000);
  ASSERT_TRUE(guard.IsValid());
  // While the host runs, a controller is never touched.
  EXPECT_FALSE(guard.WaitForExit(1500));
  EXPECT_TRUE(controller.IsRunning());

  ASSERT_TRUE(host.Terminate(9));
  EXPECT_EQ(ExitCodeOf(guard), 0u);
  EXPECT_TRUE(controller.WaitForExit(kExitPatienceMilliseconds));
  EXPECT_TRUE(LogContains(LogOf(folder), "] WARNING: The slide show controller (PID=" +
                                             std::to_string(controller.Id()) +
                                             ") did not close its show within 1 s after its "
                                             "host ended; terminating it."))
      << LogOf(folder);
}

TEST(ControllerGuardTest, AControllerThatEndsWithItsHostEndsTheGuardWithoutTermination) {
  const fs::path folder = RelayFolder("guard_clean", nullptr);
  platform::Process host = StartIdle(folder);
  ASSERT_TRUE(host.IsValid());
  // Ends as soon as the host does, as a controller that closes its show.
  platform::Process controller =
      StartGuard(folder, NameOf(host), Self(), kExitPatienceMilliseconds);
  ASSERT_TRUE(controller.IsValid());
  platform::Process guard =
      StartGuard(folder, NameOf(controller), NameOf(host), 2 * kExitPatienceMilliseconds);
  ASSERT_TRUE(guard.IsValid());

  ASSERT_TRUE(host.Terminate(9));
  EXPECT_EQ(ExitCodeOf(controller), 0u);
  EXPECT_EQ(ExitCodeOf(guard), 0u);
  EXPECT_FALSE(LogContains(LogOf(folder), "WARNING")) << LogOf(folder);
}

TEST(ControllerGuardTest, AProcessThatTookOverTheControllersIdIsNeverTouched) {
  const fs::path folder = RelayFolder("guard_other", nullptr);
  platform::Process other = StartIdle(folder);
  ASSERT_TRUE(other.IsValid());
  // The id of a controller that ended, now another process's: another start time.
  const Named taken{other.Id(), NameOf(other).start + 1};
  platform::Process guard = StartGuard(folder, taken, Named{Self().id, 1}, 0);
  ASSERT_TRUE(guard.IsValid());
  EXPECT_EQ(ExitCodeOf(guard), 0u);
  EXPECT_TRUE(other.IsRunning());
  EXPECT_FALSE(LogContains(LogOf(folder), "WARNING")) << LogOf(folder);
  other.Terminate(9);
}

TEST(ControllerGuardTest, OptionsThatCannotBeUsedEndWithCode2) {
  const fs::path folder = RelayFolder("guard_options", nullptr);
  const std::string self = std::to_string(platform::CurrentProcessId());
  const std::string named = " --controller-start 1 --host-start 1";
  for (const std::string& options :
       {"--guard-controller " + self + " --host-process " + self + named,
        "--guard-controller " + self + " --grace 10 --host-process x" + named,
        "--guard-controller " + self + " --host-process 0 --grace 10" + named,
        "--guard-controller " + self + " --host-process " + self + " --grace 10"}) {
    SCOPED_TRACE(options);
    platform::Process guard = StartRelay(folder, options);
    ASSERT_TRUE(guard.IsValid());
    EXPECT_EQ(ExitCodeOf(guard), 2u);
  }
  EXPECT_TRUE(LogContains(LogOf(folder),
                          "] ERROR: The guard needs --guard-controller <pid> --controller-start "
                          "<time> --host-process <pid> --host-start <time> --grace "
                          "<milliseconds>."))
      << LogOf(folder);
}

TEST(RelayProcessTest, LogThatCannotBeOpenedDoesNotStopTheRelay) {
  const fs::path folder = RelayFolder("unwritable_log", nullptr);
  // A folder where the log file should be: opening it for appending fails.
  fs::create_directory(folder / "SlideRelay.log");
  platform::Process relay = StartRelay(folder, "--hwnd 0");
  ASSERT_TRUE(relay.IsValid());
  EXPECT_EQ(ExitCodeOf(relay), 2u);
}

#ifdef _WIN32

// Wine has no Windows Graphics Capture: the relay must end with code 3 instead of reaching
// the calls that abort there.
TEST(RelayProcessTest, WithoutWindowCaptureTheRelayEndsWithCode3) {
  if (platform::CreateWindowCapture()->IsSupported()) GTEST_SKIP() << "capture is available";
  const fs::path folder = RelayFolder("capture_unsupported", "accepting");
  const uint64_t desktop = reinterpret_cast<uintptr_t>(GetDesktopWindow());
  platform::Process relay = StartRelay(
      folder, "--hwnd " + std::to_string(desktop) + " --sender \"" + kUnicodeName + "\"");
  ASSERT_TRUE(relay.IsValid());
  EXPECT_EQ(ExitCodeOf(relay), 3u);
  const std::string log = LogOf(folder);
  EXPECT_TRUE(LogContains(log, "] Sender: " + kUnicodeName)) << log;
  EXPECT_TRUE(LogContains(log,
                          "] ERROR: Windows Graphics Capture is not supported by this "
                          "Windows build."))
      << log;
}

#else

class RelayPublishingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs an X display";
    window =
        std::make_unique<relay_test::X11TestWindow>(200, 150, 320, 240, 0x204080, 0xFFFFFF, 16);
    ASSERT_TRUE(window->IsOpen());
  }

  platform::Process Start(const fs::path& folder) {
    return StartRelay(
        folder, "--hwnd " + std::to_string(window->Id()) + " --sender \"" + kUnicodeName + "\"");
  }

  // Waits until the log holds `text`; false after a generous limit.
  static bool WaitForLog(const fs::path& folder, const std::string& text) {
    const auto deadline = std::chrono::steady_clock::now() + kLogPatience;
    while (std::chrono::steady_clock::now() < deadline) {
      if (LogContains(LogOf(folder), text)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

  std::unique_ptr<relay_test::X11TestWindow> window;
};

TEST_F(RelayPublishingTest, StopSignalEndsThePublishingWithCode0) {
  for (const int stopSignal : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(stopSignal);
    const fs::path folder = RelayFolder("stop_" + std::to_string(stopSignal), "accepting");
    platform::Process relay = Start(folder);
    ASSERT_TRUE(relay.IsValid());
    ASSERT_TRUE(WaitForLog(folder, "] Spout sender is active.")) << LogOf(folder);
    ASSERT_EQ(kill(static_cast<pid_t>(relay.Id()), stopSignal), 0);
    EXPECT_EQ(ExitCodeOf(relay), 0u);
    const std::string log = LogOf(folder);
    EXPECT_TRUE(LogContains(log, "] Sender: " + kUnicodeName)) << log;
    EXPECT_TRUE(LogContains(log, "] Stopping Spout sender.")) << log;
  }
}

TEST_F(RelayPublishingTest, ClosingTheWindowEndsThePublishingWithCode0) {
  const fs::path folder = RelayFolder("window_closes", "accepting");
  platform::Process relay = Start(folder);
  ASSERT_TRUE(relay.IsValid());
  // A still window sends its first frame and then one about every second.
  ASSERT_TRUE(WaitForLog(folder, "] Spout sender is active.")) << LogOf(folder);
  window->Destroy();
  EXPECT_EQ(ExitCodeOf(relay), 0u);
  EXPECT_TRUE(LogContains(LogOf(folder), "] Stopping Spout sender.")) << LogOf(folder);
}

TEST_F(RelayPublishingTest, TheEndOfTheProcessThatStartedItEndsThePublishingWithCode0) {
  const fs::path folder = RelayFolder("parent_ends", "accepting");
  platform::Process parent = StartIdle(folder);
  ASSERT_TRUE(parent.IsValid());
  platform::Process relay = StartRelay(folder, "--hwnd " + std::to_string(window->Id()) +
                                                   " --parent-pid " + std::to_string(parent.Id()));
  ASSERT_TRUE(relay.IsValid());
  ASSERT_TRUE(WaitForLog(folder, "] Spout sender is active.")) << LogOf(folder);
  ASSERT_TRUE(parent.Terminate(9));
  EXPECT_EQ(ExitCodeOf(relay), 0u);
  EXPECT_TRUE(LogContains(LogOf(folder), "] Stopping Spout sender.")) << LogOf(folder);
}

TEST_F(RelayPublishingTest, MissingLibraryEndsWithCode6) {
  const fs::path folder = RelayFolder("no_library", nullptr);
  platform::Process relay = Start(folder);
  ASSERT_TRUE(relay.IsValid());
  EXPECT_EQ(ExitCodeOf(relay), 6u);
  EXPECT_TRUE(
      LogContains(LogOf(folder), "] ERROR: SpoutLibrary.dll was not found beside SlideRelay.exe."))
      << LogOf(folder);
}

#endif

}  // namespace
