// The publishing loop against a fake capture, clock and sender: pacing from the send time,
// frames dropped and never queued, refusal warnings at most every 3 s, count lines every 120
// accepted frames, re-sizes, and the end of the loop.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "slide_relay/PublishingLoop.h"
#include "tests/slide_relay/FakeSpoutSender.h"
#include "tests/slide_relay/FakeWindowCapture.h"

namespace relay {
namespace {

using relay_test::CaptureStep;
using relay_test::FakeCaptureRecord;
using relay_test::FakeCaptureScript;
using relay_test::FakeSpoutSender;
using relay_test::FakeWindowCapture;

constexpr int64_t kMillisecond = 1'000'000;
constexpr int64_t kSecond = 1000 * kMillisecond;
constexpr uint64_t kWindow = 42;

struct LoggedLine {
  int64_t time;
  std::string message;
};

class PublishingLoopTest : public ::testing::Test {
 protected:
  PublishingLoopTest() {
    services.windowExists = [this](uint64_t window) { return window == kWindow && now < end; };
    services.keepRunning = [this] { return keepRunning; };
    services.steadyNanoseconds = [this] { return now; };
    services.sleepMilliseconds = [this](uint32_t milliseconds) {
      sleeps.push_back(milliseconds);
      now += milliseconds * kMillisecond;
    };
  }

  // Runs the loop for `duration` of fake time from the start of capturing.
  uint64_t Run(FakeCaptureScript script, int64_t duration) {
    FakeWindowCapture capture(std::move(script), record, [this] { return now; });
    capture.OpenWindow(kWindow);
    capture.Start();
    end = start + duration;
    return RunPublishingLoop(capture, sender, kWindow, services, log);
  }

  std::vector<LoggedLine> Lines() const { return lines; }

  const int64_t start = 5 * kSecond;
  int64_t now = start;
  int64_t end = start;
  bool keepRunning = true;
  std::vector<uint32_t> sleeps;
  std::vector<LoggedLine> lines;
  RelayServices services;
  RelayLog log{[] { return platform::LocalTime{}; },
               [this](const std::string& message) {
                 lines.push_back({now, message});
               }};
  FakeCaptureRecord record;
  FakeSpoutSender sender{[this] { return now; }};
};

TEST_F(PublishingLoopTest, FramesEvery10msGoOutThirtyASecondNoneQueued) {
  FakeCaptureScript script;
  script.framePeriod = 10 * kMillisecond;
  EXPECT_EQ(Run(script, kSecond), 30u);

  ASSERT_EQ(sender.accepted.size(), 30u);
  // The first frame is not held back; the others keep to the 33 ms grid of the send times:
  // 40, 30 and 30 ms apart, 3 in every 100 ms.
  EXPECT_EQ(sender.accepted.front().time, start);
  for (size_t i = 1; i < sender.accepted.size(); ++i) {
    EXPECT_EQ(sender.accepted[i].time - sender.accepted[i - 1].time,
              (i % 3 == 1 ? 40 : 30) * kMillisecond);
  }
  EXPECT_EQ(record.framesTaken, 100u);
  EXPECT_EQ(record.framesClosed, record.framesTaken);
  // Every frame is kept, in case it is the last of a change, but only those sent are read back.
  EXPECT_EQ(record.framesKept, 100u);
  EXPECT_EQ(record.framesRead, 30u);
  for (const auto& frame : sender.accepted) {
    EXPECT_EQ(frame.width, 64u);
    EXPECT_EQ(frame.height, 48u);
    EXPECT_EQ(frame.format, 0x80E1u);
    EXPECT_FALSE(frame.invert);
  }
  for (uint32_t milliseconds : sleeps) EXPECT_EQ(milliseconds, 2u);
  EXPECT_TRUE(Lines().empty());
}

TEST_F(PublishingLoopTest, SendsKeepToThirtyASecondWhateverTheFramePeriod) {
  struct Case {
    int64_t framePeriod;
    uint64_t sentInTenSeconds;
  };
  // 60 Hz (with the 16 ms of a coarse refresh clock): every other frame; 40 ms: every frame.
  const Case cases[] = {{16'666'667, 300},
                        {16 * kMillisecond, 296},
                        {5 * kMillisecond, 303},
                        {40 * kMillisecond, 250}};
  for (const Case& run : cases) {
    SCOPED_TRACE(run.framePeriod);
    sender.accepted.clear();
    now = start;
    FakeCaptureScript script;
    script.framePeriod = run.framePeriod;
    EXPECT_EQ(Run(script, 10 * kSecond), run.sentInTenSeconds);
    for (size_t i = 1; i < sender.accepted.size(); ++i) {
      EXPECT_GE(sender.accepted[i].time - sender.accepted[i - 1].time,
                kFrameSpacingNanoseconds - kSendCatchUpNanoseconds);
    }
  }
}

TEST_F(PublishingLoopTest, AStillPictureGoesOutLastFrameFirstThenAboutOnceASecond) {
  struct Case {
    uint64_t frames;   // delivered 10 ms apart, then the picture stays still
    uint8_t lastSent;  // the frame whose pixels go out last
  };
  // Frame 4 (at 40 ms) is sent on the grid; frame 5 is held back by the pacing and, since no
  // newer frame follows, sent once the change has settled.
  const Case cases[] = {{1, 0}, {5, 4}, {6, 5}};
  for (const Case& run : cases) {
    SCOPED_TRACE(run.frames);
    sender.accepted.clear();
    record = FakeCaptureRecord{};
    now = start;
    FakeCaptureScript script;
    script.frameCount = run.frames;
    const uint64_t sent = Run(script, 10 * kSecond);
    ASSERT_FALSE(sender.accepted.empty());
    // The keep-alive: about one frame a second once the picture is still.
    EXPECT_GE(sent, 9u);
    EXPECT_LE(sent, 13u);
    for (const auto& frame : sender.accepted) {
      EXPECT_EQ(frame.width, 64u);
      EXPECT_EQ(frame.height, 48u);
    }
    EXPECT_EQ(sender.accepted.back().firstByte, run.lastSent);
    for (size_t i = 1; i < sender.accepted.size(); ++i) {
      EXPECT_GE(sender.accepted[i].time - sender.accepted[i - 1].time,
                kFrameSpacingNanoseconds - kSendCatchUpNanoseconds);
    }
  }
}

TEST_F(PublishingLoopTest, CountLineAtEvery120thAcceptedFrame) {
  FakeCaptureScript script;
  script.framePeriod = 40 * kMillisecond;
  EXPECT_EQ(Run(script, 250 * script.framePeriod), 250u);

  const auto logged = Lines();
  ASSERT_EQ(logged.size(), 2u);
  EXPECT_EQ(logged[0].message, "Spout frames sent: 120");
  EXPECT_EQ(logged[1].message, "Spout frames sent: 240");
  EXPECT_EQ(logged[0].time, sender.accepted[119].time);
  EXPECT_EQ(logged[1].time, sender.accepted[239].time);
}

TEST_F(PublishingLoopTest, RefusedFramesWarnAtMostEvery3sAndEveryFrameIsTried) {
  sender.accepts = false;
  FakeCaptureScript script;
  script.framePeriod = 10 * kMillisecond;
  EXPECT_EQ(Run(script, 10 * kSecond), 0u);

  // No send was accepted, so no frame waited for the 33 ms.
  EXPECT_EQ(record.framesRead, record.framesTaken);
  EXPECT_EQ(sender.refused, record.framesTaken);
  const auto logged = Lines();
  ASSERT_EQ(logged.size(), 3u);
  int64_t previous = start;
  for (const LoggedLine& line : logged) {
    EXPECT_EQ(line.message, "WARNING: Spout SendImage has not accepted the latest frame.");
    EXPECT_GT(line.time - previous, 3 * kSecond);
    EXPECT_LE(line.time - previous, 3 * kSecond + script.framePeriod);
    previous = line.time;
  }
}

TEST_F(PublishingLoopTest, ChangedOrEmptyContentSizeClosesTheFrameUnread) {
  FakeCaptureScript script;
  script.framePeriod = 40 * kMillisecond;
  script.contentSize = [](uint64_t frame) {
    if (frame == 2) return platform::CaptureSize{0, 48};
    return frame < 5 ? platform::CaptureSize{64, 48} : platform::CaptureSize{80, 60};
  };
  EXPECT_EQ(Run(script, 10 * script.framePeriod), 8u);

  EXPECT_EQ(record.resizes, 1u);
  EXPECT_EQ(record.lastResize, (platform::CaptureSize{80, 60}));
  EXPECT_EQ(record.framesClosed, 10u);
  // Frames 2 (empty) and 5 (the change) were not read back.
  ASSERT_EQ(sender.accepted.size(), 8u);
  const unsigned char sentFrames[] = {0, 1, 3, 4, 6, 7, 8, 9};
  for (size_t i = 0; i < sender.accepted.size(); ++i) {
    EXPECT_EQ(sender.accepted[i].firstByte, sentFrames[i]);
    EXPECT_EQ(sender.accepted[i].width, sentFrames[i] < 5 ? 64u : 80u);
    EXPECT_EQ(sender.accepted[i].height, sentFrames[i] < 5 ? 48u : 60u);
  }
}

TEST_F(PublishingLoopTest, FrameWithoutPixelsIsSkippedAndTheNextIsSentAtOnce) {
  FakeCaptureScript script;
  script.framePeriod = 10 * kMillisecond;
  script.readSucceeds = [](uint64_t frame) { return frame != 0; };
  Run(script, 50 * kMillisecond);

  ASSERT_FALSE(sender.accepted.empty());
  EXPECT_EQ(sender.accepted.front().time, start + 10 * kMillisecond);
  EXPECT_TRUE(Lines().empty());
}

TEST_F(PublishingLoopTest, AReplacedDeviceIsLoggedOnceAndPublishingGoesOn) {
  FakeCaptureScript script;
  script.framePeriod = 10 * kMillisecond;
  script.deviceLostBeforeFrame = 3;
  Run(script, kSecond);

  const std::vector<LoggedLine> logged = Lines();
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_EQ(logged[0].message, "NOTE: the graphics device was lost; recreated.");
  // Frames before and after the replacement go out.
  ASSERT_FALSE(sender.accepted.empty());
  EXPECT_LT(sender.accepted.front().time, logged[0].time);
  EXPECT_GT(sender.accepted.back().time, logged[0].time + 500 * kMillisecond);
}

TEST_F(PublishingLoopTest, LoopEndsAtTheNextPassOnceTheFlagClears) {
  FakeCaptureScript script;
  script.framePeriod = 10 * kMillisecond;
  services.sleepMilliseconds = [this](uint32_t milliseconds) {
    now += milliseconds * kMillisecond;
    if (now >= start + 100 * kMillisecond) keepRunning = false;
  };
  Run(script, 3600 * kSecond);

  EXPECT_EQ(now, start + 100 * kMillisecond);
  EXPECT_EQ(record.framesClosed, record.framesTaken);
}

TEST_F(PublishingLoopTest, FailingCaptureCallEndsTheLoop) {
  FakeCaptureScript script;
  script.failingStep = CaptureStep::kContentSize;
  script.failureCode = 0x80004005u;
  EXPECT_THROW(Run(script, kSecond), platform::CaptureCallError);
  EXPECT_EQ(record.framesTaken, 1u);
}

}  // namespace
}  // namespace relay
