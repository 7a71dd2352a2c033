// The whole slide show pipeline on one desktop: the real plug-in in the headless host (this
// program, named arena.exe as the host program is), the test controller as the controller,
// showing its slides in a window of its own, the real relay capturing that window, and the
// real frame-sharing library between the relay and the plug-in.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/HostWindow.h"
#include "tests/support/HostDesktop.h"
#include "tests/support/SlideShowHost.h"

namespace slidra_test {
namespace {

using SlideShowPipeline = SlideShowHostTest;

// Generous: the operator expects the slide within a second; a loaded machine is slower.
constexpr auto kArrivalLimit = std::chrono::seconds(10);

long long MillisecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                               start)
      .count();
}

// The relay's id from the controller's "relay pid=<id> window=<id>"; 0 when there is none.
uint32_t RelayPid(const std::vector<std::string>& record) {
  const std::string start = "relay pid=";
  for (const std::string& line : record) {
    if (line.rfind(start, 0) == 0)
      return static_cast<uint32_t>(std::stoul(line.substr(start.size())));
  }
  return 0;
}

TEST_F(SlideShowPipeline, BrowsePptShowsTheFirstSlideAndPageDownTheNext) {
  const WorkFolder work("pipeline");
  const std::string recordPath = work.Path() + "controller.txt";
  const ScopedVariable mode("SLIDRA_TEST_CONTROLLER", "window");
  const ScopedVariable record("SLIDRA_TEST_CONTROLLER_RECORD", recordPath);
  ASSERT_TRUE(instance->SetValue("Remote Control", 1.0f));

  const auto browsed = std::chrono::steady_clock::now();
  Browse();
  ASSERT_TRUE(
      FramesUntil([](const host::Picture& p) { return Shows(p, 1); }, nullptr, kArrivalLimit))
      << ::testing::PrintToString(ReadLines(recordPath));
  const long long firstSlideMilliseconds = MillisecondsSince(browsed);

  HostDesktop desktop;
  ASSERT_TRUE(desktop.BringToFront()) << platform::ForegroundProcessImagePath();
  const auto pressed = std::chrono::steady_clock::now();
  ASSERT_TRUE(desktop.SetKey(kPageDown, true));
  const bool advanced =
      FramesUntil([](const host::Picture& p) { return Shows(p, 2); }, nullptr, kArrivalLimit);
  const long long nextSlideMilliseconds = MillisecondsSince(pressed);
  ASSERT_TRUE(desktop.SetKey(kPageDown, false));
  ASSERT_TRUE(advanced) << ::testing::PrintToString(ReadLines(recordPath));

  std::printf("Browse PPT to the first slide in the host: %lld ms\n", firstSlideMilliseconds);
  std::printf("Page Down to the next slide in the host: %lld ms\n", nextSlideMilliseconds);
  RecordProperty("BrowseToFirstSlideMilliseconds", std::to_string(firstSlideMilliseconds));
  RecordProperty("PageDownToNextSlideMilliseconds", std::to_string(nextSlideMilliseconds));

  // The relay published the whole window under the plug-in's sender name.
  const std::vector<std::string> log = SenderLog();
  EXPECT_EQ(CountEqual(log, "SENDER-UPDATED: name=" + sender +
                                "; sender=1280x720; receiver texture=1280x720"),
            1u)
      << ::testing::PrintToString(log);

  // Teardown: DeInitGL stops the controller, which closes its window; the relay ends with it.
  const uint32_t controllerPid = LaunchedPid(log);
  instance.reset();
  // The teardown returns at once; the controller and the relay end meanwhile.
  EXPECT_TRUE(Eventually([&] { return ProcessEnded(controllerPid); }));
  const std::vector<std::string> lines = ReadLines(recordPath);
  const uint32_t relayPid = RelayPid(lines);
  ASSERT_NE(controllerPid, 0u);
  ASSERT_NE(relayPid, 0u) << ::testing::PrintToString(lines);
  EXPECT_EQ(CountStartingWith(lines, "slide "), 1u) << ::testing::PrintToString(lines);
  EXPECT_EQ(CountEqual(lines, "slide 2"), 1u);
  EXPECT_EQ(CountEqual(lines, "relay exit=0"), 1u) << ::testing::PrintToString(lines);
  EXPECT_EQ(CountEqual(lines, "relay terminated"), 0u);
  EXPECT_EQ(lines.back(), "end stop");
  EXPECT_TRUE(ProcessEnded(controllerPid));
  EXPECT_TRUE(ProcessEnded(relayPid));
}

}  // namespace
}  // namespace slidra_test
