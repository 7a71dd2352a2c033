// "Spout.dll": the receive texture and the frame upload, with the caller's texture binding
// and unpack state put back afterwards.
#include <cstddef>
#include <cstdlib>

#include "spout/ModuleExport.h"
#include "spout/gl/GlApi.h"
#include "spout/gl/GlFunctions.h"
#include "spout/transport/SharedLayout.h"

namespace {

using namespace spout::gl;

// True from OpenGL 2.1 on, where a pixel-unpack buffer can be bound.
bool HasUnpackBuffers() {
  const auto* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
  if (version == nullptr) return false;
  char* rest = nullptr;
  const long major = std::strtol(version, &rest, 10);
  const long minor = (rest != nullptr && *rest == '.') ? std::strtol(rest + 1, nullptr, 10) : 0;
  return major > 2 || (major == 2 && minor >= 1);
}

class TextureBindingScope {
 public:
  TextureBindingScope() { glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous); }
  ~TextureBindingScope() { glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous)); }
  TextureBindingScope(const TextureBindingScope&) = delete;
  TextureBindingScope& operator=(const TextureBindingScope&) = delete;

 private:
  GLint previous = 0;
};

// Tightly packed client rows: no row length, skips or wide alignment, and no unpack buffer
// (which would turn the pixel pointer into an offset). Changes only what differs.
class UnpackStateScope {
 public:
  UnpackStateScope() {
    for (Setting& setting : settings) {
      glGetIntegerv(setting.name, &setting.previous);
      if (setting.previous != setting.wanted) glPixelStorei(setting.name, setting.wanted);
    }
    if (HasUnpackBuffers()) {
      glGetIntegerv(kPixelUnpackBufferBinding, &previousBuffer);
      if (previousBuffer != 0) {
        bindBuffer = LookUpBindBuffer();
        if (bindBuffer != nullptr) bindBuffer(kPixelUnpackBuffer, 0);
      }
    }
  }
  ~UnpackStateScope() {
    for (const Setting& setting : settings) {
      if (setting.previous != setting.wanted) glPixelStorei(setting.name, setting.previous);
    }
    if (bindBuffer != nullptr) bindBuffer(kPixelUnpackBuffer, static_cast<GLuint>(previousBuffer));
  }
  UnpackStateScope(const UnpackStateScope&) = delete;
  UnpackStateScope& operator=(const UnpackStateScope&) = delete;
  // False when an unpack buffer is bound and could not be unbound.
  bool Usable() const { return previousBuffer == 0 || bindBuffer != nullptr; }

 private:
  struct Setting {
    GLenum name;
    GLint wanted;
    GLint previous;
  };
  Setting settings[4] = {{GL_UNPACK_ALIGNMENT, 4, 0},
                         {GL_UNPACK_ROW_LENGTH, 0, 0},
                         {GL_UNPACK_SKIP_ROWS, 0, 0},
                         {GL_UNPACK_SKIP_PIXELS, 0, 0}};
  GLint previousBuffer = 0;
  BindBufferFunc bindBuffer = nullptr;
};

int InitTexture(uint32_t* textureId, uint32_t width, uint32_t height) noexcept {
  if (textureId == nullptr || spout::FrameBytes(width, height) == 0) return 0;
  TextureBindingScope binding;
  UnpackStateScope unpack;
  if (!unpack.Usable()) return 0;
  GLuint texture = *textureId;
  if (texture == 0 || glIsTexture(texture) != GL_TRUE) {
    texture = 0;
    glGenTextures(1, &texture);
    if (texture == 0) return 0;
  }
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, kClampToEdge);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, kClampToEdge);
  glTexImage2D(GL_TEXTURE_2D, 0, kRgba8, static_cast<GLsizei>(width), static_cast<GLsizei>(height),
               0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  *textureId = texture;
  return 1;
}

int UploadTexture(uint32_t textureId, const unsigned char* pixels, uint32_t width, uint32_t height,
                  int flipRows) noexcept {
  if (pixels == nullptr || textureId == 0 || spout::FrameBytes(width, height) == 0 ||
      glIsTexture(textureId) != GL_TRUE) {
    return 0;
  }
  TextureBindingScope binding;
  glBindTexture(GL_TEXTURE_2D, textureId);
  GLint textureWidth = 0;
  GLint textureHeight = 0;
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &textureWidth);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &textureHeight);
  if (textureWidth != static_cast<GLint>(width) || textureHeight != static_cast<GLint>(height)) {
    return 0;
  }
  UnpackStateScope unpack;
  if (!unpack.Usable()) return 0;
  const auto columns = static_cast<GLsizei>(width);
  if (flipRows == 0) {
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, columns, static_cast<GLsizei>(height), GL_RGBA,
                    GL_UNSIGNED_BYTE, pixels);
    return 1;
  }
  const size_t rowBytes = size_t{width} * 4;
  for (uint32_t row = 0; row < height; ++row) {
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, static_cast<GLint>(height - 1 - row), columns, 1, GL_RGBA,
                    GL_UNSIGNED_BYTE, pixels + row * rowBytes);
  }
  return 1;
}

constexpr SpoutGlApi kApi = {SPOUT_GL_API_VERSION, sizeof(SpoutGlApi), InitTexture, UploadTexture};

}  // namespace

SPOUT_MODULE_EXPORT const SpoutGlApi* GetSpoutGl(uint32_t version) {
  return version == SPOUT_GL_API_VERSION ? &kApi : nullptr;
}
