// The controller lifecycle with the test controller as the controller: the first start, a
// browse while it runs, browses while it closes, a controller that ends by itself, stop
// honoured and stop ignored at teardown, missing run-time files and a start that fails.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>

#include "platform/Files.h"
#include "platform/NamedEvent.h"
#include "slide_source/Slidra.h"
#include "tests/slide_source/FakeEnvironment.h"
#include "tests/support/SlidraTestSupport.h"

namespace slidra_test {
namespace {

constexpr char kClosing[] =
    "Slidra: current presentation is closing; replacement will start when ready.";
constexpr char kPickerStarted[] = "Slidra: PowerPoint file picker started.";
constexpr char kTerminating[] =
    "WARNING: controller did not finish graceful shutdown within 15 seconds; terminating "
    "controller as last resort.";

// The names part of a recorded start line, which every controller of one instance shares.
std::string RecordedNames(const std::string& startLine) {
  return startLine.substr(startLine.find(" cwd="));
}

std::vector<std::string> StartLines(const std::string& recordPath) {
  std::vector<std::string> starts;
  for (const std::string& line : ReadLines(recordPath)) {
    if (line.rfind("start ", 0) == 0) starts.push_back(line);
  }
  return starts;
}

class ControllerLifecycle : public ::testing::Test {
 protected:
  ControllerLifecycle() {
    UseTestController();
    for (const std::string& file : RuntimeFiles()) PlaceRuntimeFile(folder, file);
  }

  std::unique_ptr<Slidra> NewSlidra() { return std::make_unique<Slidra>(environment); }

  void Browse(Slidra& slidra) {
    slidra.SetFloatParameter(kBrowsePpt, 0.0f);
    slidra.SetFloatParameter(kBrowsePpt, 1.0f);
  }

  // Frame passes until the recorded starts reach `count`.
  bool PassFramesUntilStarts(Slidra& slidra, size_t count) {
    return Eventually([&] {
      slidra.ProcessOpenGL(nullptr);
      return ControllerStarts(recordPath) >= count;
    });
  }

  std::vector<std::string> Log() const { return ReceiverLogMessages(folder.Path()); }

  WorkFolder folder{"lifecycle"};
  FakeEnvironment environment{folder.Path()};
  HostLogCapture hostLog;
  const std::string recordPath = folder.Path() + "controller-record.txt";
  ScopedVariable record{"SLIDRA_TEST_CONTROLLER_RECORD", recordPath};
};

TEST_F(ControllerLifecycle, FirstBrowseStartsTheControllerWithItsNamesAndStopEndsIt) {
  auto slidra = NewSlidra();
  Browse(*slidra);

  const uint32_t pid = LaunchedPid(Log());
  ASSERT_NE(pid, 0u) << ::testing::PrintToString(hostLog.Messages());
  EXPECT_EQ(Log(), std::vector<std::string>{"Controller launched. PID=" + std::to_string(pid) +
                                            "; exact sender target=" + slidra->SenderName()});
  EXPECT_EQ(hostLog.Count(kPickerStarted), 1u);
  for (const std::string& name :
       {slidra->StopEventName(), slidra->NextEventName(), slidra->PreviousEventName()}) {
    EXPECT_TRUE(platform::NamedEvent::Open(name).IsValid()) << name;
  }

  ASSERT_TRUE(Eventually([&] { return ControllerStarts(recordPath) == 1; }));
  const std::string folderWithoutSeparator = folder.Path().substr(0, folder.Path().size() - 1);
  EXPECT_EQ(StartLines(recordPath)[0],
            "start pid=" + std::to_string(pid) + " cwd=" + folderWithoutSeparator +
                " file=" + folder.Path() + kControllerFile + " sender=" + slidra->SenderName() +
                " stop=" + slidra->StopEventName() + " next=" + slidra->NextEventName() +
                " previous=" + slidra->PreviousEventName() +
                " host=" + std::to_string(platform::CurrentProcessId()) + " log=" + folder.Path());

  slidra->DeInitGL();
  // The teardown signals the stop and returns; the controller ends by itself meanwhile, and
  // the events go with it.
  const auto gone = [](const std::string& name) {
    return !platform::NamedEvent::Open(name).IsValid();
  };
  ASSERT_TRUE(Eventually([&] {
    return ProcessEnded(pid) && gone(slidra->StopEventName()) && gone(slidra->NextEventName()) &&
           gone(slidra->PreviousEventName());
  }));
  EXPECT_EQ(ReadLines(recordPath).back(), "end stop");
  EXPECT_EQ(CountEqual(Log(), kTerminating), 0u);
  EXPECT_EQ(CountStartingWith(Log(), "WARNING: "), 0u);
}

TEST_F(ControllerLifecycle, BrowsesWhileRunningAndClosingGiveOneReplacementWithTheSameNames) {
  const std::string releaseName = "Local\\SlidraTestRelease_" +
                                  std::to_string(platform::CurrentProcessId()) + "_" +
                                  std::to_string(reinterpret_cast<uintptr_t>(this));
  platform::NamedEvent release = platform::NamedEvent::Create(releaseName, true);
  ASSERT_TRUE(release.IsValid());
  ScopedVariable holdWhileClosing("SLIDRA_TEST_CONTROLLER_RELEASE", releaseName);

  auto slidra = NewSlidra();
  Browse(*slidra);
  ASSERT_TRUE(Eventually([&] { return ControllerStarts(recordPath) == 1; }));

  // Running, then closing: the stop is signalled each time, nothing else starts.
  Browse(*slidra);
  Browse(*slidra);
  Browse(*slidra);
  EXPECT_EQ(hostLog.Count(kClosing), 3u);
  platform::NamedEvent stop = platform::NamedEvent::Open(slidra->StopEventName());
  EXPECT_EQ(stop.Wait(0), platform::WaitResult::Signalled);
  for (int frame = 0; frame < 20; ++frame) slidra->ProcessOpenGL(nullptr);
  EXPECT_EQ(ControllerStarts(recordPath), 1u);
  EXPECT_EQ(CountStartingWith(Log(), "Controller launched. PID="), 1u);

  // Once the old controller has ended, the next frame pass starts its replacement.
  release.Set();
  ASSERT_TRUE(PassFramesUntilStarts(*slidra, 2));
  for (int frame = 0; frame < 20; ++frame) slidra->ProcessOpenGL(nullptr);
  EXPECT_EQ(ControllerStarts(recordPath), 2u);
  EXPECT_EQ(CountStartingWith(Log(), "Controller launched. PID="), 2u);
  EXPECT_EQ(hostLog.Count(kClosing), 3u);
  EXPECT_EQ(hostLog.Count(kPickerStarted), 2u);
  EXPECT_EQ(stop.Wait(0), platform::WaitResult::TimedOut);  // reset for the new controller

  const std::vector<std::string> starts = StartLines(recordPath);
  EXPECT_EQ(RecordedNames(starts[0]), RecordedNames(starts[1]));
  EXPECT_NE(LaunchedPid(Log(), 0), LaunchedPid(Log(), 1));

  slidra->DeInitGL();
  EXPECT_EQ(CountStartingWith(Log(), "WARNING: "), 0u) << ::testing::PrintToString(Log());
}

TEST_F(ControllerLifecycle, ControllerThatEndsByItselfIsReplacedAtOnceWithoutClosing) {
  ScopedVariable mode("SLIDRA_TEST_CONTROLLER", "exit");
  auto slidra = NewSlidra();
  Browse(*slidra);
  const uint32_t first = LaunchedPid(Log());
  ASSERT_NE(first, 0u);
  ASSERT_TRUE(Eventually([&] { return ProcessEnded(first); }));

  Browse(*slidra);
  EXPECT_EQ(hostLog.Count(kClosing), 0u);
  EXPECT_EQ(CountStartingWith(Log(), "Controller launched. PID="), 2u);
  EXPECT_NE(LaunchedPid(Log(), 1), first);

  slidra->DeInitGL();
  EXPECT_EQ(CountStartingWith(Log(), "WARNING: "), 0u);
}

TEST_F(ControllerLifecycle, ControllerIgnoringStopIsTerminatedAfterTheGrace) {
  ScopedVariable mode("SLIDRA_TEST_CONTROLLER", "ignore-stop");
  auto slidra = NewSlidra();
  Browse(*slidra);
  const uint32_t pid = LaunchedPid(Log());
  ASSERT_NE(pid, 0u);
  uint32_t childPid = 0;
  ASSERT_TRUE(Eventually([&] {
    for (const std::string& line : ReadLines(recordPath)) {
      if (line.rfind("child pid=", 0) == 0) childPid = std::stoul(line.substr(10));
    }
    return childPid != 0;
  }));
  ASSERT_FALSE(ProcessEnded(childPid));

  slidra->DeInitGL();
  // Returned at once: the controller still runs and nothing was terminated yet.
  EXPECT_FALSE(ProcessEnded(pid));
  EXPECT_EQ(CountEqual(Log(), kTerminating), 0u);
  ASSERT_TRUE(Eventually([&] { return ProcessEnded(pid) && CountEqual(Log(), kTerminating); }));
  const std::vector<std::string> log = Log();
  EXPECT_EQ(CountEqual(log, kTerminating), 1u);
  // The teardown line comes first, then the warning.
  EXPECT_EQ(log[log.size() - 2],
            "DeInitGL called by host; stopping controller and releasing Spout.");
  EXPECT_EQ(log.back(), kTerminating);
  EXPECT_TRUE(ProcessEnded(pid));
  EXPECT_EQ(CountEqual(ReadLines(recordPath), "end stop"), 0u);
  // What the controller started goes with it.
  EXPECT_TRUE(Eventually([&] { return ProcessEnded(childPid); }));
}

TEST_F(ControllerLifecycle, EachMissingRuntimeFileStopsTheStartUntilItIsThere) {
  ScopedVariable mode("SLIDRA_TEST_CONTROLLER", "exit");
  for (const std::string& file : RuntimeFiles()) {
    HostLogCapture log;
    // The previous round's guard runs from SlideRelay.exe until its controller has ended, and
    // Windows keeps a running program's file.
    ASSERT_TRUE(Eventually([&] {
      folder.Remove(file);
      return !platform::FileAttributesReadable(folder.Path() + file);
    })) << file;
    auto slidra = NewSlidra();
    const size_t launchesBefore = CountStartingWith(Log(), "Controller launched. PID=");
    // The previous round's controller may still be ending: the start then follows from a frame
    // pass once it has.
    Browse(*slidra);
    EXPECT_TRUE(Eventually([&] {
      slidra->ProcessOpenGL(nullptr);
      return log.Count(MissingRuntimeFileMessage(file, folder.Path())) == 1;
    })) << file;
    EXPECT_EQ(CountStartingWith(Log(), "Controller launched. PID="), launchesBefore) << file;

    // The events made by the failed start serve the next one.
    PlaceRuntimeFile(folder, file);
    Browse(*slidra);
    EXPECT_EQ(CountStartingWith(Log(), "Controller launched. PID="), launchesBefore + 1) << file;
    slidra->DeInitGL();
  }
}

// Linux only: on Windows the controller is the system's own PowerShell, which a test cannot
// take away without taking it from every other test that runs beside it.
#ifndef _WIN32
TEST_F(ControllerLifecycle, AControllerThatCannotStartIsReported) {
  // A controller file that is there but is no program.
  folder.Remove(kControllerFile);
  folder.Write(kControllerFile);
  auto slidra = NewSlidra();
  Browse(*slidra);
  EXPECT_EQ(hostLog.Count("Slidra: Could not start the PowerPoint controller."), 1u);
  EXPECT_EQ(CountStartingWith(Log(), "Controller launched. PID="), 0u);
  slidra->DeInitGL();
}
#endif

constexpr char kNoLogFolder[] =
    "Slidra: no folder can be written for the logs (neither the plug-in's folder nor the user's "
    "local application data); Slidra-Receiver.log, Start-ShowController.log and SlideRelay.log "
    "are not kept.";

std::string LogsMovedTo(const std::string& folder) {
  return "Slidra: the plug-in's folder cannot be written; Slidra-Receiver.log, "
         "Start-ShowController.log and SlideRelay.log are written to " +
         folder + ".";
}

TEST_F(ControllerLifecycle, LogsGoToTheUsersFolderWhenThePluginsFolderCannotBeWritten) {
  // A folder in the log's place: every append fails, as in a folder that cannot be written.
  std::filesystem::create_directory(std::filesystem::u8path(folder.Path() + "Slidra-Receiver.log"));
  WorkFolder user("lifecycle-user");
  environment.userFolder = user.Path();
  for (int start = 1; start <= 2; ++start) {
    auto slidra = NewSlidra();
    Browse(*slidra);
    // The first show may still be ending: the second then starts from a frame pass.
    ASSERT_TRUE(PassFramesUntilStarts(*slidra, static_cast<size_t>(start)));
    // The controller and, through it, the relay log there too.
    EXPECT_NE(StartLines(recordPath).back().find(" log=" + user.Path()), std::string::npos)
        << StartLines(recordPath).back();
    slidra->DeInitGL();
  }
  EXPECT_EQ(CountStartingWith(ReceiverLogMessages(user.Path()), "Controller launched. PID="), 2u);
  // Said once for the process, not for every line or instance.
  EXPECT_EQ(hostLog.Count(LogsMovedTo(user.Path())), 1u)
      << ::testing::PrintToString(hostLog.Messages());
  EXPECT_EQ(hostLog.Count(kNoLogFolder), 0u);
}

TEST_F(ControllerLifecycle, WhenNoFolderCanBeWrittenTheShowRunsWithoutLogs) {
  std::filesystem::create_directory(std::filesystem::u8path(folder.Path() + "Slidra-Receiver.log"));
  WorkFolder user("lifecycle-user-unwritable");
  std::filesystem::create_directory(std::filesystem::u8path(user.Path() + "Slidra-Receiver.log"));
  environment.userFolder = user.Path();
  auto slidra = NewSlidra();
  Browse(*slidra);
  EXPECT_EQ(hostLog.Count(kPickerStarted), 1u);
  ASSERT_TRUE(Eventually([&] { return ControllerStarts(recordPath) == 1; }));
  const std::string start = StartLines(recordPath).back();
  EXPECT_EQ(start.substr(start.size() - 5), " log=") << start;
  EXPECT_EQ(hostLog.Count(kNoLogFolder), 1u) << ::testing::PrintToString(hostLog.Messages());
  slidra->DeInitGL();
  EXPECT_TRUE(Eventually([&] { return ReadLines(recordPath).back() == "end stop"; }));
  EXPECT_EQ(hostLog.Count(kNoLogFolder), 1u);
}

TEST_F(ControllerLifecycle, ABrowseWhileAnEarlierShowEndsStartsRightAfterIt) {
  const std::string releaseName = "Local\\SlidraTestRelease_" +
                                  std::to_string(platform::CurrentProcessId()) + "_" +
                                  std::to_string(reinterpret_cast<uintptr_t>(this));
  platform::NamedEvent release = platform::NamedEvent::Create(releaseName, true);
  ASSERT_TRUE(release.IsValid());
  ScopedVariable holdWhileClosing("SLIDRA_TEST_CONTROLLER_RELEASE", releaseName);
  auto first = NewSlidra();
  Browse(*first);
  const uint32_t firstPid = LaunchedPid(Log());
  ASSERT_TRUE(Eventually([&] { return ControllerStarts(recordPath) == 1; }));
  first->DeInitGL();

  // A new instance of the same host: its show waits until the first one has ended.
  auto second = NewSlidra();
  Browse(*second);
  for (int frame = 0; frame < 20; ++frame) second->ProcessOpenGL(nullptr);
  EXPECT_FALSE(ProcessEnded(firstPid));
  EXPECT_EQ(ControllerStarts(recordPath), 1u);
  release.Set();
  ASSERT_TRUE(PassFramesUntilStarts(*second, 2));
  EXPECT_TRUE(ProcessEnded(firstPid));
  EXPECT_EQ(CountStartingWith(Log(), "Controller launched. PID="), 2u);
  second->DeInitGL();
  EXPECT_EQ(CountStartingWith(Log(), "WARNING: "), 0u);
}

TEST_F(ControllerLifecycle, AControllerThatEndsByItselfIsReportedWithItsLastError) {
  ScopedVariable mode("SLIDRA_TEST_CONTROLLER", "exit");
  // What the controller logged beside the plug-in, among other controllers' lines.
  auto slidra = NewSlidra();
  Browse(*slidra);
  const uint32_t pid = LaunchedPid(Log());
  ASSERT_NE(pid, 0u);
  {
    std::ofstream controllerLog(folder.Path() + "Start-ShowController.log", std::ios::app);
    controllerLog << "[2031-03-07 09:05:03.007] [" << pid << "] ERROR: The first problem.\n"
                  << "[2031-03-07 09:05:03.008] [" << pid + 1 << "] ERROR: Someone else's.\n"
                  << "[2031-03-07 09:05:03.009] [" << pid << "] ERROR: The deck is gone\n";
  }
  ASSERT_TRUE(Eventually([&] { return ProcessEnded(pid); }));
  const std::string ended =
      "Slidra: the slide show controller ended (exit code 0): The deck is gone.";
  EXPECT_TRUE(Eventually([&] {
    slidra->ProcessOpenGL(nullptr);
    return hostLog.Count(ended) == 1;
  })) << ::testing::PrintToString(hostLog.Messages());
  for (int frame = 0; frame < 5; ++frame) slidra->ProcessOpenGL(nullptr);
  EXPECT_EQ(hostLog.Count(ended), 1u);
  slidra->DeInitGL();
}

TEST_F(ControllerLifecycle, TeardownWithoutControllerWaitsForNothing) {
  auto slidra = NewSlidra();
  slidra->DeInitGL();
  EXPECT_EQ(Log(), std::vector<std::string>{
                       "DeInitGL called by host; stopping controller and releasing Spout."});
}

TEST_F(ControllerLifecycle, TwoInstancesHaveTheirOwnControllersAndEvents) {
  auto first = NewSlidra();
  auto second = NewSlidra();
  Browse(*first);
  Browse(*second);
  ASSERT_TRUE(Eventually([&] { return ControllerStarts(recordPath) == 2; }));
  const uint32_t secondPid = LaunchedPid(Log(), 1);
  const std::vector<std::string> starts = StartLines(recordPath);
  EXPECT_NE(RecordedNames(starts[0]), RecordedNames(starts[1]));

  first->DeInitGL();
  EXPECT_TRUE(Eventually([&] { return CountEqual(ReadLines(recordPath), "end stop") == 1; }));
  EXPECT_FALSE(ProcessEnded(secondPid));
  EXPECT_EQ(platform::NamedEvent::Open(second->StopEventName()).Wait(0),
            platform::WaitResult::TimedOut);

  second->DeInitGL();
  EXPECT_TRUE(Eventually([&] { return CountEqual(ReadLines(recordPath), "end stop") == 2; }));
}

}  // namespace
}  // namespace slidra_test
