// The full-viewport quad's buffer layout: (u, v) at byte 0, (x, y, z) at byte 8, 20-byte stride.
#include "FFGLScreenQuad.h"

#include <cstddef>
#include <cstdint>

#include "FFGLScopedBindings.h"

namespace ffglex {
namespace {

// The member order is the buffer's layout; Initialise takes its attribute offsets from it with
// offsetof.
struct QuadVertex {
  GLfloat u, v;
  GLfloat x, y, z;
};
static_assert(sizeof(QuadVertex) == 20, "the quad's stride is 20 bytes");

// Two triangles; texture (0, 0) is the bottom-left corner of the viewport.
constexpr QuadVertex kQuad[6] = {
    {0.0f, 1.0f, -1.0f, 1.0f, 0.0f},  {1.0f, 1.0f, 1.0f, 1.0f, 0.0f},
    {0.0f, 0.0f, -1.0f, -1.0f, 0.0f}, {0.0f, 0.0f, -1.0f, -1.0f, 0.0f},
    {1.0f, 1.0f, 1.0f, 1.0f, 0.0f},   {1.0f, 0.0f, 1.0f, -1.0f, 0.0f},
};
static_assert(sizeof(kQuad) == 120, "the quad's buffer holds 120 bytes");

// Both locations must match the attribute locations of the vertex shader drawn with this quad.
constexpr GLuint kPositionAttribute = 0;
constexpr GLuint kUVAttribute = 1;

// With a buffer bound, glVertexAttribPointer takes a byte offset in the form of a pointer.
const void* ByteOffset(uintptr_t offset) {
  return reinterpret_cast<const void*>(offset);
}

}  // namespace

// Deletes GL names, so the owning context must be current unless Release already ran.
FFGLScreenQuad::~FFGLScreenQuad() {
  Release();
}

bool FFGLScreenQuad::Initialise() {
  // Frees the names of an earlier call, so initialising again does not leak them.
  Release();
  glGenVertexArrays(1, &vertexArray);
  glGenBuffers(1, &buffer);
  if (vertexArray == 0 || buffer == 0) {
    Release();
    return false;
  }
  ScopedVAOBinding vertexArrayBinding(vertexArray);
  // Destroyed before the vertex array binding. That is harmless to the attributes, because
  // glVertexAttribPointer has already recorded the buffer for each of them.
  ScopedBufferBinding bufferBinding(GL_ARRAY_BUFFER, buffer);
  glBufferData(GL_ARRAY_BUFFER, sizeof kQuad, kQuad, GL_STATIC_DRAW);
  glEnableVertexAttribArray(kPositionAttribute);
  glVertexAttribPointer(kPositionAttribute, 3, GL_FLOAT, GL_FALSE, sizeof(QuadVertex),
                        ByteOffset(offsetof(QuadVertex, x)));
  glEnableVertexAttribArray(kUVAttribute);
  glVertexAttribPointer(kUVAttribute, 2, GL_FLOAT, GL_FALSE, sizeof(QuadVertex),
                        ByteOffset(offsetof(QuadVertex, u)));
  return true;
}

void FFGLScreenQuad::Draw() const {
  if (vertexArray == 0 || buffer == 0) return;
  ScopedVAOBinding vertexArrayBinding(vertexArray);
  glDrawArrays(GL_TRIANGLES, 0, 6);
}

void FFGLScreenQuad::Release() {
  if (buffer != 0) glDeleteBuffers(1, &buffer);
  if (vertexArray != 0) glDeleteVertexArrays(1, &vertexArray);
  // Zeroed names make a second Release do nothing and Draw return early.
  buffer = 0;
  vertexArray = 0;
}

}  // namespace ffglex
