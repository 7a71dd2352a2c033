// The host side of the GL tests: one GL context per test program (current on the test
// thread) and a framebuffer the frame passes draw into, read back top row first.
#pragma once

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/GlContext.h"
#include "host/OffscreenTarget.h"

namespace slidra_test {

// Made once: a display connection opened right after one was closed may be refused.
inline host::GlContext* SharedGlContext(std::string* error) {
  static std::string creationError;
  static const std::unique_ptr<host::GlContext> context = host::GlContext::Create(&creationError);
  *error = creationError;
  return context.get();
}

using Rgba = std::array<uint8_t, 4>;

class HostTarget {
 public:
  bool Create(uint32_t width, uint32_t height) { return target.Create(width, height); }
  // Binds the target and clears it to transparent black, as a host prepares a frame.
  void Prepare() const {
    target.Bind();
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
  }
  FFFrame Frame() const { return FFFrame{0, nullptr, target.Framebuffer()}; }
  uint32_t Framebuffer() const { return target.Framebuffer(); }
  Rgba At(uint32_t x, uint32_t y) const {
    const std::vector<uint8_t> pixels = target.ReadTopDown();
    const size_t at = (size_t{y} * target.Width() + x) * 4;
    return {pixels[at], pixels[at + 1], pixels[at + 2], pixels[at + 3]};
  }

 private:
  host::OffscreenTarget target;
};

}  // namespace slidra_test
