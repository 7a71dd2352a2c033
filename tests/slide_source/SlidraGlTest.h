// A Slidra instance on the shared GL context with a fake library object, its host target and
// the lines it wrote, for the receiver and frame-pass tests.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "slide_source/Slidra.h"
#include "tests/slide_source/FakeEnvironment.h"
#include "tests/slide_source/FakeSpout.h"
#include "tests/support/SlidraGlSupport.h"
#include "tests/support/SlidraTestSupport.h"

namespace slidra_test {

constexpr Rgba kTransparent = {0, 0, 0, 0};
constexpr Rgba kRed = {255, 0, 0, 255};
constexpr Rgba kGreen = {0, 255, 0, 255};

class SlidraGlTest : public ::testing::Test {
 protected:
  static constexpr uint32_t kWidth = 64;
  static constexpr uint32_t kHeight = 36;

  void SetUp() override {
    std::string error;
    ASSERT_NE(SharedGlContext(&error), nullptr) << error;
    environment.spout = &spout;
  }
  void TearDown() override {
    if (slidra != nullptr && initialised) slidra->DeInitGL();
    slidra.reset();
  }

  // A new instance, the target and InitGL at the target's size.
  FFResult Start(uint32_t width = kWidth, uint32_t height = kHeight) {
    EXPECT_TRUE(target.Create(width, height));
    viewport = FFViewport{0, 0, width, height};
    slidra = std::make_unique<Slidra>(environment);
    target.Prepare();
    const FFResult result = slidra->InitGL(&viewport);
    initialised = true;  // a failed InitGL is followed by DeInitGL as well
    return result;
  }

  // One host frame: the target prepared and bound, then the frame pass.
  void Pass() {
    target.Prepare();
    const FFFrame frame = target.Frame();
    EXPECT_EQ(slidra->ProcessOpenGL(&frame), FF_SUCCESS);
  }

  // The sender publishes a frame of this size.
  void Publish(unsigned int width, unsigned int height) {
    spout.updatePending = true;
    spout.senderWidth = width;
    spout.senderHeight = height;
    spout.receiveResult = true;
    spout.frameNew = true;
    spout.connected = true;
  }

  std::vector<std::string> Log() const { return ReceiverLogMessages(folder.Path()); }
  // Lines written since `mark` lines had been written.
  std::vector<std::string> LogSince(size_t mark) const {
    const std::vector<std::string> all = Log();
    return std::vector<std::string>(
        all.begin() + static_cast<std::ptrdiff_t>(std::min(mark, all.size())), all.end());
  }

  WorkFolder folder{"receiver"};
  FakeEnvironment environment{folder.Path()};
  FakeSpout spout;
  HostLogCapture hostLog;
  HostTarget target;
  FFViewport viewport{0, 0, kWidth, kHeight};
  std::unique_ptr<Slidra> slidra;
  bool initialised = false;
};

}  // namespace slidra_test
