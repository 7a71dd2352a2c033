// A test with the host's GL context current and one receiving library object, and the
// waits and read-backs the receiver tests share.
#pragma once

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "host/GlContext.h"
#include "tests/spout/SpoutTestSupport.h"

namespace spout_test {

constexpr unsigned int kGlBgra = 0x80E1;
constexpr auto kGenerousWait = std::chrono::seconds(20);

// Calls `condition` until it holds or the wait runs out.
template <typename Condition>
bool Eventually(Condition&& condition, std::chrono::milliseconds limit = kGenerousWait) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

inline std::vector<uint8_t> TextureBytes(GLuint texture, uint32_t width, uint32_t height) {
  std::vector<uint8_t> bytes(size_t{width} * height * 4);
  GLint previous = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
  glBindTexture(GL_TEXTURE_2D, texture);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, bytes.data());
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
  return bytes;
}

class SpoutGlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    context = host::GlContext::Create(&error);
    ASSERT_NE(context, nullptr) << error;
    ASSERT_TRUE(receiver.Load()) << DeliveryFolder();
  }
  void TearDown() override {
    receiver.Unload();
    if (context != nullptr && texture != 0) glDeleteTextures(1, &texture);
  }

  // Follows `name` until the sender reports its size, then sizes the texture to it.
  bool ConnectTo(const std::string& name, uint32_t* width, uint32_t* height) {
    receiver->SetReceiverName(name.c_str());
    if (!Eventually([&] { return receiver->IsUpdated(); })) return false;
    *width = receiver->GetSenderWidth();
    *height = receiver->GetSenderHeight();
    return receiver->InitTexture(&texture, GL_RGBA, *width, *height) && texture != 0;
  }

  // Receives until a new frame is in the texture.
  bool ReceiveNewFrame() {
    return Eventually([&] {
      return receiver->ReceiveTexture(texture, GL_TEXTURE_2D, false, 0) && receiver->IsFrameNew();
    });
  }

  std::unique_ptr<host::GlContext> context;  // first: outlives the receiver and the texture
  LoadedSpout receiver;
  GLuint texture = 0;
};

}  // namespace spout_test
