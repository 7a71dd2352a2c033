// The slide show source as the host runs it: the real plug-in from the delivery folder in the
// headless host (this program, named arena.exe as the host program is), the real frame-sharing
// library, and the test controller publishing its slides from a process of its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "platform/NamedEvent.h"
#include "platform/SharedMemory.h"
#include "spout/transport/SharedLayout.h"
#include "tests/spout/SharedObjects.h"
#include "tests/support/HostDesktop.h"
#include "tests/support/SlideShowHost.h"

namespace slidra_test {
namespace {

using SlidePipeline = SlideShowHostTest;

TEST_F(SlidePipeline, ASlideFromAnotherProcessArrivesUprightWithExactPixels) {
  Browse();
  host::Picture picture;
  ASSERT_TRUE(FramesUntil([](const host::Picture& p) { return Shows(p, 1); }, &picture));
  EXPECT_TRUE(ShowsExactly(picture, 1));
  EXPECT_TRUE(ShowsExactly(Frame(), 1));  // and it stays

  const std::vector<std::string> log = SenderLog();
  EXPECT_EQ(CountStartingWith(log, "Controller launched. PID="), 1u);
  EXPECT_EQ(CountEqual(log, "SENDER-UPDATED: name=" + sender +
                                "; sender=320x180; receiver texture=320x180"),
            1u);
  EXPECT_EQ(CountEqual(log, "RECEIVING: " + sender), 1u);
}

TEST_F(SlidePipeline, SlidesOfAnotherSizeAreFollowed) {
  ScopedVariable sizes("SLIDRA_TEST_CONTROLLER_SIZES", "320x180,640x360,160x90");
  Browse();
  ASSERT_TRUE(FramesUntil([](const host::Picture& p) { return Shows(p, 1); }));
  platform::NamedEvent next = Event("Next");
  platform::NamedEvent previous = Event("Previous");
  ASSERT_TRUE(next.IsValid() && previous.IsValid());

  next.Set();
  ASSERT_TRUE(FramesUntil([](const host::Picture& p) { return Shows(p, 2); }));
  next.Set();
  ASSERT_TRUE(FramesUntil([](const host::Picture& p) { return Shows(p, 3); }));
  previous.Set();
  ASSERT_TRUE(FramesUntil([](const host::Picture& p) { return Shows(p, 2); }));
  previous.Set();
  ASSERT_TRUE(FramesUntil([](const host::Picture& p) { return Shows(p, 1); }));

  // Slide 2 came twice, slide 3 once.
  const std::vector<std::string> log = SenderLog();
  EXPECT_EQ(CountEqual(log, "SENDER-UPDATED: name=" + sender +
                                "; sender=640x360; receiver texture=640x360"),
            2u);
  EXPECT_EQ(CountEqual(
                log, "SENDER-UPDATED: name=" + sender + "; sender=160x90; receiver texture=160x90"),
            1u);
}

TEST_F(SlidePipeline, ASenderThatVanishesTakesThePictureAwayAndIsWaitedFor) {
  ScopedVariable mode("SLIDRA_TEST_CONTROLLER", "vanish");
  Browse();
  ASSERT_TRUE(FramesUntil([](const host::Picture& p) { return Shows(p, 1); }));
  // The sender vanishes only now that a slide has arrived, however slow the machine.
  platform::NamedEvent vanish = Event("Next");
  ASSERT_TRUE(vanish.IsValid());
  ASSERT_TRUE(vanish.Set());
  const std::string failed =
      "RECEIVE-FAILED: ReceiveTexture=false; IsConnected=false; requested=" + sender;
  // The frame in which the receive fails already shows nothing.
  host::Picture picture;
  ASSERT_TRUE(Eventually([&] {
    picture = Frame();
    return CountEqual(SenderLog(), failed) == 1;
  }));
  EXPECT_TRUE(ShowsNothing(picture));

  // Then it waits for the sender, listing what it can see.
  const auto waitingAfterFailure = [&] {
    const std::vector<std::string> log = SenderLog();
    const auto failedAt = std::find(log.begin(), log.end(), failed);
    return std::any_of(failedAt, log.end(), [&](const std::string& line) {
      return line.rfind("WAITING: requested sender=" + sender + "; visible senders=", 0) == 0;
    });
  };
  ASSERT_TRUE(Eventually([&] {
    EXPECT_TRUE(ShowsNothing(Frame()));
    return waitingAfterFailure();
  }));
  EXPECT_EQ(CountEqual(SenderLog(), failed), 1u);
}

TEST_F(SlidePipeline, ASenderThatChangesSizeEveryFrameIsFollowedWithoutHarm) {
  ScopedVariable mode("SLIDRA_TEST_CONTROLLER", "resize");
  Browse();
  ASSERT_TRUE(FramesUntil([](const host::Picture& p) { return Shows(p, 1); }));
  for (int frame = 0; frame < 100; ++frame) Frame();
  EXPECT_GE(CountStartingWith(SenderLog(), "SENDER-UPDATED: name="), 2u);
  instance.reset();
  EXPECT_EQ(CountStartingWith(SenderLog(), "WARNING: "), 0u);
}

TEST_F(SlidePipeline, ADamagedFrameObjectOfTheSenderIsSurvived) {
  Browse();
  ASSERT_TRUE(FramesUntil([](const host::Picture& p) { return Shows(p, 1); }));
  spout_test::RegistryView registry;
  spout::RegistrySlot* slot = registry.SlotOf(sender);
  ASSERT_NE(slot, nullptr);
  spout_test::FrameView frame(*slot, sender);
  ASSERT_TRUE(frame.IsValid());
  std::memset(frame.Data(), 0xA5, sizeof(spout::FrameHeader));
  for (int pass = 0; pass < 50; ++pass) Frame();
  instance.reset();
  EXPECT_EQ(CountStartingWith(SenderLog(), "WARNING: "), 0u);
}

TEST_F(SlidePipeline, PageDownWhileTheHostIsInFrontShowsTheNextSlide) {
  ASSERT_TRUE(instance->SetValue("Remote Control", 1.0f));
  Browse();
  ASSERT_TRUE(FramesUntil([](const host::Picture& p) { return Shows(p, 1); }));

  HostDesktop desktop;
  ASSERT_TRUE(desktop.BringToFront()) << platform::ForegroundProcessImagePath();
  ASSERT_TRUE(desktop.SetKey(kPageDown, true));
  host::Picture picture;
  const bool advanced = FramesUntil([](const host::Picture& p) { return Shows(p, 2); }, &picture);
  // Held for many frames, the key still moves one slide.
  const auto holdEnd = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
  while (advanced && std::chrono::steady_clock::now() < holdEnd) picture = Frame();
  ASSERT_TRUE(desktop.SetKey(kPageDown, false));
  ASSERT_TRUE(advanced);
  EXPECT_TRUE(ShowsExactly(picture, 2));
  for (int frame = 0; frame < 10; ++frame) picture = Frame();
  EXPECT_TRUE(ShowsExactly(picture, 2));
}

}  // namespace
}  // namespace slidra_test
