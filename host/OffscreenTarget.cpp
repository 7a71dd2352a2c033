// The offscreen framebuffer the host renders plug-ins into, and its top-down read-back.
#include "host/OffscreenTarget.h"

#include <GL/glew.h>

#include <cstring>

namespace host {

// Deletes GL objects, so the context they were made in must still be current.
OffscreenTarget::~OffscreenTarget() {
  Release();
}

bool OffscreenTarget::Create(uint32_t newWidth, uint32_t newHeight) {
  // The old target goes first: its picture is lost, and a failure below leaves an empty target
  // rather than the previous one.
  Release();
  // GLEW entry points are null pointers until glewInit has run.
  if (newWidth == 0 || newHeight == 0 || glGenFramebuffers == nullptr) return false;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  // Only level 0 exists, and the default minifying filter needs mipmaps; without this the texture
  // would be incomplete for sampling.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, static_cast<GLsizei>(newWidth),
               static_cast<GLsizei>(newHeight), 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  glBindTexture(GL_TEXTURE_2D, 0);

  // Draw and read bindings are saved separately because binding GL_FRAMEBUFFER replaces both.
  GLint previousDraw = 0;
  GLint previousRead = 0;
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &previousDraw);
  glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &previousRead);
  glGenFramebuffers(1, &framebuffer);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
  const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(previousDraw));
  glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(previousRead));
  if (!complete) {
    Release();
    return false;
  }
  // Set only once the framebuffer is complete, so a non-zero size implies a usable target.
  width = newWidth;
  height = newHeight;
  return true;
}

void OffscreenTarget::Bind() const {
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  glViewport(0, 0, static_cast<GLsizei>(width), static_cast<GLsizei>(height));
}

std::vector<uint8_t> OffscreenTarget::ReadTopDown() const {
  const size_t rowBytes = static_cast<size_t>(width) * 4;
  std::vector<uint8_t> bottomUp(rowBytes * height);
  std::vector<uint8_t> topDown(bottomUp.size());
  // Without a framebuffer the size is 0x0 too, so this returns an empty vector.
  if (framebuffer == 0) return topDown;
  GLint previousRead = 0;
  glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &previousRead);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
  // The read buffer is state of the framebuffer object, which a plug-in may have changed while
  // drawing.
  glReadBuffer(GL_COLOR_ATTACHMENT0);
  // Rows must be packed without gaps to match rowBytes: at width 3 a row is 12 bytes, but an
  // alignment of 8 would pad it to 16.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, static_cast<GLsizei>(width), static_cast<GLsizei>(height), GL_RGBA,
               GL_UNSIGNED_BYTE, bottomUp.data());
  glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(previousRead));
  // GL's row 0 is the bottom of the picture.
  for (uint32_t row = 0; row < height; ++row) {
    // With height 3, output rows 0, 1 and 2 come from GL rows 2, 1 and 0.
    std::memcpy(topDown.data() + row * rowBytes, bottomUp.data() + (height - 1 - row) * rowBytes,
                rowBytes);
  }
  return topDown;
}

// Zeroing the names makes a repeated call do nothing, which Create and the destructor rely on.
void OffscreenTarget::Release() {
  if (framebuffer != 0) glDeleteFramebuffers(1, &framebuffer);
  if (texture != 0) glDeleteTextures(1, &texture);
  framebuffer = 0;
  texture = 0;
  width = 0;
  height = 0;
}

}  // namespace host
