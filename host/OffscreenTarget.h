// A framebuffer with one RGBA8 colour texture that plug-ins draw into, and its read-back.
// Needs a current GL context with the framebuffer entry points loaded (glewInit done).
#pragma once

#include <cstdint>
#include <vector>

namespace host {

class OffscreenTarget {
 public:
  OffscreenTarget() = default;
  ~OffscreenTarget();
  OffscreenTarget(const OffscreenTarget&) = delete;
  OffscreenTarget& operator=(const OffscreenTarget&) = delete;

  bool Create(uint32_t width, uint32_t height);
  // Binds the framebuffer and sets the viewport to the whole target.
  void Bind() const;
  uint32_t Framebuffer() const { return framebuffer; }
  uint32_t Width() const { return width; }
  uint32_t Height() const { return height; }
  // RGBA bytes, row 0 = top of the picture (GL's bottom row comes last).
  std::vector<uint8_t> ReadTopDown() const;
  void Release();

 private:
  uint32_t framebuffer = 0;
  uint32_t texture = 0;
  uint32_t width = 0;
  uint32_t height = 0;
};

}  // namespace host
