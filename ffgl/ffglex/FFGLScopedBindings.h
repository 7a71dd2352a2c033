// Scoped GL bindings: each binds in its constructor and binds 0 in its destructor.
#pragma once

#include "../FFGLGl.h"

namespace ffglex {

// The destructor does not restore an earlier program, so after a nested scope ends the outer one
// has no program bound. Copying is deleted because a copy's destructor would unbind early.
class ScopedShaderBinding {
 public:
  explicit ScopedShaderBinding(GLuint program) { glUseProgram(program); }
  ~ScopedShaderBinding() { glUseProgram(0); }
  ScopedShaderBinding(const ScopedShaderBinding&) = delete;
  ScopedShaderBinding& operator=(const ScopedShaderBinding&) = delete;
};

class ScopedVAOBinding {
 public:
  explicit ScopedVAOBinding(GLuint vertexArray) { glBindVertexArray(vertexArray); }
  ~ScopedVAOBinding() { glBindVertexArray(0); }
  ScopedVAOBinding(const ScopedVAOBinding&) = delete;
  ScopedVAOBinding& operator=(const ScopedVAOBinding&) = delete;
};

// Keeps the target so that the destructor clears the same one. An element array binding belongs to
// the bound vertex array, so ending this scope while that array is bound detaches its index
// buffer.
class ScopedBufferBinding {
 public:
  ScopedBufferBinding(GLenum target, GLuint buffer) : target(target) {
    glBindBuffer(target, buffer);
  }
  ~ScopedBufferBinding() { glBindBuffer(target, 0); }
  ScopedBufferBinding(const ScopedBufferBinding&) = delete;
  ScopedBufferBinding& operator=(const ScopedBufferBinding&) = delete;

 private:
  GLenum target;
};

// Acts on the texture unit active at each moment: the same unit must be active again when the
// scope ends.
class ScopedTextureBinding {
 public:
  ScopedTextureBinding(GLenum target, GLuint texture) : target(target) {
    glBindTexture(target, texture);
  }
  ~ScopedTextureBinding() { glBindTexture(target, 0); }
  ScopedTextureBinding(const ScopedTextureBinding&) = delete;
  ScopedTextureBinding& operator=(const ScopedTextureBinding&) = delete;

 private:
  GLenum target;
};

}  // namespace ffglex
