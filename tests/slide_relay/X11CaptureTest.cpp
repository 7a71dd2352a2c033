// The X11 capture back-end on a real server: another client's window, partly off the screen,
// read top row first as opaque BGRA, its size changes followed, its closing survived.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "platform/WindowCapture.h"
#include "tests/slide_relay/X11TestWindow.h"

namespace {

using relay_test::X11TestWindow;

constexpr unsigned long kBlue = 0x0000FF;
constexpr unsigned long kRed = 0xFF0000;
constexpr unsigned long kGreen = 0x00FF00;
constexpr auto kPatience = std::chrono::seconds(10);

struct Bgra {
  uint8_t b, g, r, a;
  bool operator==(const Bgra& other) const {
    return b == other.b && g == other.g && r == other.r && a == other.a;
  }
};

Bgra PixelAt(const platform::CapturedPixels& pixels, uint32_t x, uint32_t y) {
  const size_t at = (static_cast<size_t>(y) * pixels.width + x) * 4;
  return Bgra{pixels.bytes[at], pixels.bytes[at + 1], pixels.bytes[at + 2], pixels.bytes[at + 3]};
}

class X11CaptureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs an X display";
    capture = platform::CreateWindowCapture();
    ASSERT_TRUE(capture->IsSupported());
    ASSERT_EQ(capture->CreateDevice(), 0u);
  }

  // Polls the pool until a frame of `size` is there; the frame stays held.
  bool TakeFrameOfSize(platform::CaptureSize size) {
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (std::chrono::steady_clock::now() < deadline) {
      if (capture->TakeFrame()) {
        if (capture->FrameContentSize() == size) return true;
        capture->CloseFrame();
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
  }

  std::unique_ptr<platform::WindowCapture> capture;
};

TEST_F(X11CaptureTest, ReadsAnotherClientsWindowTopRowFirstAsOpaqueBgra) {
  // The right and bottom edges lie beyond the 1920 x 1080 screen.
  X11TestWindow window(1700, 950, 320, 200, kBlue, kRed, 8);
  ASSERT_TRUE(window.IsOpen());
  ASSERT_EQ(capture->OpenWindow(window.Id()), (platform::CaptureSize{320, 200}));
  capture->Start();

  ASSERT_TRUE(TakeFrameOfSize({320, 200}));
  platform::CapturedPixels pixels;
  ASSERT_TRUE(capture->ReadFrame(pixels));
  capture->CloseFrame();
  ASSERT_EQ(pixels.width, 320u);
  ASSERT_EQ(pixels.height, 200u);
  ASSERT_EQ(pixels.bytes.size(), 320u * 200u * 4u);
  EXPECT_EQ(PixelAt(pixels, 0, 0), (Bgra{0, 0, 255, 255}));
  EXPECT_EQ(PixelAt(pixels, 7, 7), (Bgra{0, 0, 255, 255}));
  EXPECT_EQ(PixelAt(pixels, 8, 8), (Bgra{255, 0, 0, 255}));
  EXPECT_EQ(PixelAt(pixels, 319, 199), (Bgra{255, 0, 0, 255}));
  capture->Stop();
}

TEST_F(X11CaptureTest, FollowsTheWindowsSizeChanges) {
  X11TestWindow window(100, 100, 320, 200, kBlue, kRed, 8);
  ASSERT_TRUE(window.IsOpen());
  capture->OpenWindow(window.Id());
  capture->Start();
  ASSERT_TRUE(TakeFrameOfSize({320, 200}));
  capture->CloseFrame();

  window.Resize(400, 260);
  ASSERT_TRUE(TakeFrameOfSize({400, 260}));
  capture->Resize(capture->FrameContentSize());
  capture->CloseFrame();
  EXPECT_EQ(capture->Size(), (platform::CaptureSize{400, 260}));

  ASSERT_TRUE(TakeFrameOfSize({400, 260}));
  platform::CapturedPixels pixels;
  ASSERT_TRUE(capture->ReadFrame(pixels));
  capture->CloseFrame();
  EXPECT_EQ(pixels.width, 400u);
  EXPECT_EQ(pixels.height, 260u);
  EXPECT_EQ(PixelAt(pixels, 399, 259), (Bgra{255, 0, 0, 255}));
  capture->Stop();
}

TEST_F(X11CaptureTest, AStillWindowOffersNoFrameUntilItsPictureChanges) {
  X11TestWindow window(100, 100, 160, 120, kBlue, kRed, 8);
  ASSERT_TRUE(window.IsOpen());
  capture->OpenWindow(window.Id());
  capture->Start();
  ASSERT_TRUE(TakeFrameOfSize({160, 120}));
  capture->CloseFrame();
  // Whatever painting the start brought has stopped once no frame came for a while.
  auto quietSince = std::chrono::steady_clock::now();
  const auto deadline = quietSince + kPatience;
  while (std::chrono::steady_clock::now() - quietSince < std::chrono::milliseconds(300)) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the window never came to rest";
    if (capture->TakeFrame()) {
      capture->CloseFrame();
      quietSince = std::chrono::steady_clock::now();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // A capture of every refresh would offer some 30 frames here; a stray repaint of the server
  // may still offer one.
  int offered = 0;
  const auto still = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
  while (std::chrono::steady_clock::now() < still) {
    if (capture->TakeFrame()) {
      ++offered;
      capture->CloseFrame();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_LE(offered, 1);

  window.Repaint(kGreen);
  ASSERT_TRUE(TakeFrameOfSize({160, 120}));
  platform::CapturedPixels pixels;
  ASSERT_TRUE(capture->ReadFrame(pixels));
  capture->CloseFrame();
  EXPECT_EQ(PixelAt(pixels, 100, 100), (Bgra{0, 255, 0, 255}));
  capture->Stop();
}

TEST_F(X11CaptureTest, WindowClosingMidStreamYieldsNoPixelsAndStopsCleanly) {
  X11TestWindow window(100, 100, 160, 120, kBlue, kRed, 8);
  ASSERT_TRUE(window.IsOpen());
  capture->OpenWindow(window.Id());
  capture->Start();
  ASSERT_TRUE(TakeFrameOfSize({160, 120}));

  window.Destroy();
  platform::CapturedPixels pixels;
  EXPECT_FALSE(capture->ReadFrame(pixels));
  capture->CloseFrame();
  // The read-back's round trip brought the DestroyNotify in: no frame is offered any more,
  // also after several frame intervals.
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
  while (std::chrono::steady_clock::now() < until) {
    ASSERT_FALSE(capture->TakeFrame());
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_NO_THROW(capture->Stop());
}

TEST_F(X11CaptureTest, WindowThatIsGoneRaisesBadWindow) {
  uint64_t gone = 0;
  {
    X11TestWindow window(0, 0, 16, 16, kBlue, kRed, 4);
    ASSERT_TRUE(window.IsOpen());
    gone = window.Id();
  }
  try {
    capture->OpenWindow(gone);
    FAIL() << "no error raised";
  } catch (const platform::CaptureCallError& error) {
    EXPECT_EQ(error.Code(), 0x80040003u);
    EXPECT_NE(std::string(error.what()).find("BadWindow"), std::string::npos) << error.what();
  }
}

}  // namespace
