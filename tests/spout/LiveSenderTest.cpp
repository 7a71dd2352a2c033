// A live 1920 x 1080 sender at a steady pace and a receiver that draws what it got, as a host
// does: while the sender lives every receive succeeds, and every frame the texture gets is
// whole (one stamp in all its pixels) and no older than the last. Each pass waits until the
// sender has published a frame newer than the last one taken, so the test counts frames, not
// time: a slow machine takes longer, never fails.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "tests/spout/SpoutGlFixture.h"

namespace spout_test {
namespace {

constexpr uint32_t kWidth = 1920;
constexpr uint32_t kHeight = 1080;
constexpr size_t kPixels = size_t{kWidth} * kHeight;
constexpr uint32_t kFramesToCheck = 20;
// Passes that may end without a new frame: the writer can outrun every copy a receive takes.
constexpr uint32_t kMaxPasses = 10 * kFramesToCheck;
// Enough queued drawing that the driver must finish it before the texture may be
// overwritten: the upload then takes longer than several of the sender's frames.
constexpr int kDrawsPerPass = 30;

// Every pixel of frame `stamp` holds the stamp itself, so a frame mixed from two shows.
const unsigned char* Stamped(std::vector<uint32_t>& pixels, uint32_t stamp) {
  std::fill(pixels.begin(), pixels.end(), stamp);
  return reinterpret_cast<const unsigned char*>(pixels.data());
}

// The texture's single stamp, or 0 when its pixels hold more than one.
uint32_t TextureStamp(GLuint texture) {
  const std::vector<uint8_t> bytes = TextureBytes(texture, kWidth, kHeight);
  std::vector<uint32_t> pixels(kPixels);
  std::memcpy(pixels.data(), bytes.data(), bytes.size());
  for (uint32_t pixel : pixels) {
    if (pixel != pixels[0]) return 0;
  }
  return pixels[0];
}

// The host's part of a pass: the received texture drawn into an output of the same size.
class HostDrawing {
 public:
  explicit HostDrawing(GLuint source) {
    glGenTextures(1, &output);
    glBindTexture(GL_TEXTURE_2D, output);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kWidth, kHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 nullptr);
    glBindTexture(GL_TEXTURE_2D, 0);
    glGenFramebuffers(2, framebuffers);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffers[0]);
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, source, 0);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffers[1]);
    glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, output, 0);
  }
  ~HostDrawing() {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(2, framebuffers);
    glDeleteTextures(1, &output);
  }
  HostDrawing(const HostDrawing&) = delete;
  HostDrawing& operator=(const HostDrawing&) = delete;

  bool Complete() const {
    return glCheckFramebufferStatus(GL_READ_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE &&
           glCheckFramebufferStatus(GL_DRAW_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  }
  void Draw() {
    for (int draw = 0; draw < kDrawsPerPass; ++draw) {
      glBlitFramebuffer(0, 0, kWidth, kHeight, 0, 0, kWidth, kHeight, GL_COLOR_BUFFER_BIT,
                        GL_LINEAR);
    }
  }

 private:
  GLuint output = 0;
  GLuint framebuffers[2] = {0, 0};
};

using SpoutLiveSender = SpoutGlTest;

TEST_F(SpoutLiveSender, EveryReceiveSucceedsAndEveryFrameTakenIsWhole) {
  const std::string name = UniqueName("live");
  LoadedSpout sender;
  ASSERT_TRUE(sender.Load());
  sender->SetSenderName(name.c_str());
  std::vector<uint32_t> pixels(kPixels);
  ASSERT_TRUE(sender->SendImage(Stamped(pixels, 1), kWidth, kHeight, kGlBgra, false));
  uint32_t width = 0, height = 0;
  ASSERT_TRUE(ConnectTo(name, &width, &height));
  ASSERT_EQ(width, kWidth);
  ASSERT_EQ(height, kHeight);
  HostDrawing host(texture);
  ASSERT_TRUE(host.Complete());

  // Only the frames stop: the sender stays registered until the receiver is done.
  std::atomic<bool> sending{true};
  std::atomic<uint32_t> refused{0};
  std::atomic<uint32_t> published{1};
  std::thread writer([&] {
    for (uint32_t stamp = 2; sending.load(); ++stamp) {
      if (sender->SendImage(Stamped(pixels, stamp), kWidth, kHeight, kGlBgra, false)) {
        published.store(stamp);
      } else {
        refused.fetch_add(1);
      }
      // Pacing only: a steady sender; no result depends on it.
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });

  uint32_t passes = 0, failed = 0, framesTaken = 0, mixed = 0, backwards = 0, lastStamp = 0;
  bool writerStalled = false;
  while (framesTaken < kFramesToCheck && passes < kMaxPasses) {
    // Counted, not asserted: returning here would leave the writer running.
    if (!Eventually([&] { return published.load() > lastStamp; })) {
      writerStalled = true;
      break;
    }
    ++passes;
    const bool received = receiver->ReceiveTexture(texture, GL_TEXTURE_2D, false, 0);
    host.Draw();
    if (!received) {
      ++failed;
      continue;
    }
    if (!receiver->IsFrameNew()) continue;
    ++framesTaken;
    const uint32_t stamp = TextureStamp(texture);
    if (stamp == 0) {
      ++mixed;
      continue;
    }
    if (stamp < lastStamp) ++backwards;
    lastStamp = stamp;
  }
  sending.store(false);
  writer.join();

  EXPECT_FALSE(writerStalled);
  EXPECT_EQ(refused.load(), 0u);
  EXPECT_EQ(failed, 0u) << "of " << passes << " receives while the sender lived";
  EXPECT_EQ(mixed, 0u) << "of " << framesTaken << " frames taken";
  EXPECT_EQ(backwards, 0u);
  EXPECT_EQ(framesTaken, kFramesToCheck) << "in " << passes << " passes, each after a newer frame";
  EXPECT_TRUE(receiver->IsConnected());
  EXPECT_EQ(receiver->GetSenderWidth(), kWidth);
  EXPECT_EQ(receiver->GetSenderHeight(), kHeight);
}

}  // namespace
}  // namespace spout_test
