// The slide show source as the host runs it: the real plug-in from the delivery folder in the
// headless host (this program, named arena.exe as the host program is), the real frame-sharing
// library, and the test controller publishing its slides from a process of its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "host/PluginHost.h"
#include "platform/NamedEvent.h"
#include "platform/SharedMemory.h"
#include "spout/transport/SharedLayout.h"
#include "tests/slide_source/HostDesktop.h"
#include "tests/slide_source/SlidraGlSupport.h"
#include "tests/slide_source/SlidraTestSupport.h"
#include "tests/spout/SharedObjects.h"

namespace slidra_test {
namespace {

#ifdef _WIN32
constexpr char kPluginFile[] = "slideshow-source.dll";
#else
constexpr char kPluginFile[] = "slideshow-source.so";
#endif

constexpr uint32_t kWidth = 320;
constexpr uint32_t kHeight = 180;
constexpr char kSenderPrefix[] = "Pagora PPT ";
constexpr char kWaitingHostMessage[] = "Slidra: receiver waiting for sender: ";

constexpr Rgba kBlack = {0, 0, 0, 255};
constexpr Rgba kWhite = {255, 255, 255, 255};
constexpr Rgba kNothing = {0, 0, 0, 0};

Rgba SlideColour(int slide) {
  return {static_cast<uint8_t>(slide == 1 ? 255 : 0), static_cast<uint8_t>(slide == 2 ? 255 : 0),
          static_cast<uint8_t>(slide == 3 ? 255 : 0), 255};
}

Rgba PixelAt(const host::Picture& picture, uint32_t x, uint32_t y) {
  const size_t at = (size_t{y} * picture.width + x) * 4;
  return {picture.rgba[at], picture.rgba[at + 1], picture.rgba[at + 2], picture.rgba[at + 3]};
}

// The test controller's slide filling the whole output: a white band over the top eighth of
// the rows with a black block at its left end, the slide's colour below.
Rgba SlidePixel(int slide, uint32_t x, uint32_t y) {
  if (y < kHeight / 8) return x < kWidth / 8 ? kBlack : kWhite;
  return SlideColour(slide);
}

// Every pixel, for a slide of the output's own size.
bool ShowsExactly(const host::Picture& picture, int slide) {
  for (uint32_t y = 0; y < picture.height; ++y) {
    for (uint32_t x = 0; x < picture.width; ++x) {
      if (PixelAt(picture, x, y) != SlidePixel(slide, x, y)) return false;
    }
  }
  return true;
}

// Points well inside each region, for a slide scaled to the output.
bool Shows(const host::Picture& picture, int slide) {
  const uint32_t points[][2] = {
      {10, 5}, {kWidth - 10, 5}, {10, 60}, {kWidth / 2, kHeight / 2}, {kWidth - 10, kHeight - 5}};
  for (const auto& point : points) {
    if (PixelAt(picture, point[0], point[1]) != SlidePixel(slide, point[0], point[1])) {
      return false;
    }
  }
  return true;
}

bool ShowsNothing(const host::Picture& picture) {
  for (size_t at = 0; at < picture.rgba.size(); at += 4) {
    if (std::memcmp(&picture.rgba[at], kNothing.data(), 4) != 0) return false;
  }
  return true;
}

class SlidePipeline : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_NE(SharedGlContext(&error), nullptr) << error;
    UseTestController();
    plugin = host::Plugin::Load(DeliveryFolder() + kPluginFile, &error);
    ASSERT_NE(plugin, nullptr) << error;
    ASSERT_TRUE(plugin->Initialise()) << plugin->LastError();
    logBytesBefore = ReadFile(LogPath()).size();
    instance = plugin->Instantiate(kWidth, kHeight);
    ASSERT_NE(instance, nullptr) << plugin->LastError();
    for (const std::string& line : plugin->Log().Lines()) {
      if (line.rfind(kWaitingHostMessage, 0) == 0)
        sender = line.substr(strlen(kWaitingHostMessage));
    }
    ASSERT_EQ(sender.rfind(kSenderPrefix, 0), 0u)
        << ::testing::PrintToString(plugin->Log().Lines());
    suffix = sender.substr(strlen(kSenderPrefix));
  }
  void TearDown() override {
    instance.reset();
    plugin.reset();
  }

  static std::string LogPath() { return DeliveryFolder() + "Slidra-Receiver.log"; }

  // Receiver-log messages of this test that name its sender (other test programs write to the
  // same file meanwhile).
  std::vector<std::string> SenderLog() const {
    std::vector<std::string> messages;
    std::istringstream text(ReadFile(LogPath()).substr(logBytesBefore));
    for (std::string line; std::getline(text, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.find(sender) == std::string::npos) continue;
      messages.push_back(line.substr(line.find("] ") + 2));
    }
    return messages;
  }

  // One host frame, read back; the target is cleared for the next one, as a host clears it.
  host::Picture Frame() {
    EXPECT_TRUE(instance->ProcessFrame()) << instance->LastError();
    host::Picture picture = instance->ReadOutput();
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    return picture;
  }

  bool FramesUntil(const std::function<bool(const host::Picture&)>& shown,
                   host::Picture* last = nullptr) {
    return Eventually([&] {
      host::Picture picture = Frame();
      const bool done = shown(picture);
      if (last != nullptr) *last = std::move(picture);
      return done;
    });
  }

  void Browse() {
    ASSERT_TRUE(instance->SetValue("Browse PPT", 1.0f));
    ASSERT_TRUE(instance->SetValue("Browse PPT", 0.0f));
  }

  platform::NamedEvent Event(const char* kind) const {
    return platform::NamedEvent::Open(std::string("Local\\Pagora_") + kind + "_" + suffix);
  }

  std::unique_ptr<host::Plugin> plugin;
  std::unique_ptr<host::Instance> instance;
  std::string sender;
  std::string suffix;
  size_t logBytesBefore = 0;
};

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
  platform::SharedMemory frame =
      platform::SharedMemory::Open(spout::FrameObjectName(sender, slot->generation.load()));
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
