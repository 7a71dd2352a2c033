// "Browse PPT" while the controller's presentation dialog is open: the dialog comes to the
// front and nothing is started or replaced. It moves the focus on the display that every test
// shares, so it runs alone (tests/slide_source/CMakeLists.txt).
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/HostWindow.h"
#include "slide_source/Slidra.h"
#include "tests/slide_source/FakeEnvironment.h"
#include "tests/support/SlidraTestSupport.h"

namespace slidra_test {
namespace {

// The file name of the test controller's program, as the foreground window's process shows it.
#ifdef _WIN32
constexpr char kControllerProgram[] = "powershell.exe";
#else
constexpr char kControllerProgram[] = "Start-ShowController";
#endif

TEST(DialogToFront, ABrowseWhileTheDialogIsOpenBringsItToTheFrontAndStartsNothing) {
#ifndef _WIN32
  if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs an X display";
#endif
  UseTestController();
  WorkFolder folder("dialog-front");
  for (const std::string& file : RuntimeFiles()) PlaceRuntimeFile(folder, file);
  FakeEnvironment environment{folder.Path()};
  HostLogCapture hostLog;
  const std::string recordPath = folder.Path() + "controller-record.txt";
  ScopedVariable record("SLIDRA_TEST_CONTROLLER_RECORD", recordPath);
  ScopedVariable mode("SLIDRA_TEST_CONTROLLER", "dialog");
  Slidra slidra(environment);
  const auto browse = [&] {
    slidra.SetFloatParameter(kBrowsePpt, 0.0f);
    slidra.SetFloatParameter(kBrowsePpt, 1.0f);
  };
  browse();
  ASSERT_TRUE(Eventually([&] {
    const std::vector<std::string> lines = ReadLines(recordPath);
    return !lines.empty() && lines.back().rfind("dialog window=", 0) == 0;
  }));
#ifndef _WIN32
  // Without a window manager nothing gives the new window the focus (Wine activates it).
  EXPECT_EQ(platform::ForegroundProcessImagePath().find(kControllerProgram), std::string::npos)
      << "the dialog is not in front yet";
#endif

  browse();
  browse();
  EXPECT_EQ(hostLog.Count("Slidra: the presentation dialog is already open; it was brought to "
                          "the front."),
            2u)
      << ::testing::PrintToString(hostLog.Messages());
  EXPECT_EQ(hostLog.Count("Slidra: current presentation is closing; replacement will start when "
                          "ready."),
            0u);
  const std::string front = platform::ForegroundProcessImagePath();
  EXPECT_NE(front.find(kControllerProgram), std::string::npos) << front;
  for (int pass = 0; pass < 3; ++pass) slidra.ProcessOpenGL(nullptr);
  EXPECT_EQ(ControllerStarts(recordPath), 1u);

  slidra.DeInitGL();
  EXPECT_TRUE(Eventually([&] { return ReadLines(recordPath).back() == "end stop"; }));
}

}  // namespace
}  // namespace slidra_test
