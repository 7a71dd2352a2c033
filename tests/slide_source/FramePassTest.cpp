// The frame pass's diagnostics on a fake clock: the process's first-pass line, the heartbeat,
// the late-call note and the render-mode line.
#include "tests/slide_source/SlidraGlTest.h"

namespace slidra_test {
namespace {

using SlidraFramePass = SlidraGlTest;

TEST_F(SlidraFramePass, OnlyTheFirstPassInTheProcessAnnouncesItself) {
  ASSERT_EQ(Start(), FF_SUCCESS);
  Slidra second(environment);
  ASSERT_EQ(second.InitGL(&viewport), FF_SUCCESS);
  Pass();
  target.Prepare();
  const FFFrame frame = target.Frame();
  second.ProcessOpenGL(&frame);
  Pass();
  EXPECT_EQ(CountStartingWith(Log(), "ProcessOpenGL active. "), 1u);
  EXPECT_EQ(CountEqual(Log(), "ProcessOpenGL active. Spout=loaded; target=" + slidra->SenderName()),
            1u);
  second.DeInitGL();
}

TEST_F(SlidraFramePass, HeartbeatsComeEveryFiveSecondsWithTheCountersAsTheyStand) {
  ASSERT_EQ(Start(), FF_SUCCESS);
  Pass();
  environment.tick += 4999;
  Pass();
  environment.tick += 1;
  spout.connected = true;
  spout.senderFrame = -7;
  Pass();
  const std::vector<std::string> log = Log();
  std::vector<std::string> heartbeats;
  for (const std::string& line : log) {
    if (line.rfind("HEARTBEAT: ", 0) == 0) heartbeats.push_back(line);
  }
  // This pass is counted in calls, not yet in the receive counters.
  EXPECT_EQ(heartbeats, (std::vector<std::string>{
                            "HEARTBEAT: calls=1 receiveTrue=0 receiveFalse=0 framesCopied=0 "
                            "updates=0 connected=0 senderFrame=0",
                            "HEARTBEAT: calls=3 receiveTrue=0 receiveFalse=2 framesCopied=0 "
                            "updates=0 connected=1 senderFrame=-7"}));

  Publish(320, 180);
  environment.tick += 5000;
  Pass();  // its heartbeat comes before its receive
  environment.tick += 5000;
  Pass();
  EXPECT_EQ(CountEqual(Log(),
                       "HEARTBEAT: calls=5 receiveTrue=1 receiveFalse=3 framesCopied=1 "
                       "updates=1 connected=1 senderFrame=-7"),
            1u);
}

TEST_F(SlidraFramePass, APassLongerThanTwoSecondsAfterThePreviousOneIsNoted) {
  ASSERT_EQ(Start(), FF_SUCCESS);
  Pass();
  environment.tick += 2500;
  Pass();
  environment.tick += 2000;
  Pass();
  environment.tick += 2001;
  Pass();
  std::vector<std::string> notes;
  for (const std::string& line : Log()) {
    if (line.rfind("NOTE: ", 0) == 0) notes.push_back(line);
  }
  EXPECT_EQ(notes, (std::vector<std::string>{"NOTE: host did not call ProcessOpenGL for 2500 ms",
                                             "NOTE: host did not call ProcessOpenGL for 2001 ms"}));
}

TEST_F(SlidraFramePass, TheRenderModeIsLoggedWhenItChanges) {
  ASSERT_EQ(Start(1920, 1080), FF_SUCCESS);
  Publish(1280, 720);
  slidra->SetFloatParameter(kDisplayMode, 1.4f);
  Pass();
  Pass();
  slidra->SetFloatParameter(kDisplayMode, 2.0f);
  Pass();
  Pass();
  slidra->SetFloatParameter(kDisplayMode, 2.7f);
  Pass();
  std::vector<std::string> modes;
  for (const std::string& line : Log()) {
    if (line.rfind("RENDER-MODE: ", 0) == 0) modes.push_back(line);
  }
  EXPECT_EQ(modes, (std::vector<std::string>{
                       "RENDER-MODE: FULL; outputViewport=1920x1080; source=1280x720",
                       "RENDER-MODE: STRETCH; outputViewport=1920x1080; source=1280x720"}));
}

TEST_F(SlidraFramePass, NothingIsCountedOrDrawnBeforeInitGL) {
  slidra = std::make_unique<Slidra>(environment);
  ASSERT_TRUE(target.Create(kWidth, kHeight));
  Publish(320, 180);
  Pass();
  EXPECT_EQ(spout.receives, 0);
  EXPECT_EQ(CountStartingWith(Log(), "HEARTBEAT: "), 0u);
  EXPECT_EQ(Log(), std::vector<std::string>{"ProcessOpenGL active. Spout=not-loaded; target=" +
                                            slidra->SenderName()});
  EXPECT_EQ(target.At(kWidth / 2, kHeight / 2), kTransparent);
}

}  // namespace
}  // namespace slidra_test
