// The full-viewport quad: one vertex array and one 120-byte static buffer, six vertices
// drawn as triangles, interleaved (u, v, x, y, z); attribute 0 position, 1 texture coordinate.
#pragma once

#include "../FFGLGl.h"

namespace ffglex {

class FFGLScreenQuad {
 public:
  FFGLScreenQuad() = default;
  ~FFGLScreenQuad();
  FFGLScreenQuad(const FFGLScreenQuad&) = delete;
  FFGLScreenQuad& operator=(const FFGLScreenQuad&) = delete;

  // Creates and fills the buffer; false (nothing kept) when a name could not be generated.
  bool Initialise();
  // Draws the six vertices when both names exist; leaves vertex array 0 bound.
  void Draw() const;
  // Deletes buffer and vertex array and zeroes both names; safe when nothing was created.
  void Release();

  GLuint VertexArray() const { return vertexArray; }
  GLuint Buffer() const { return buffer; }

 private:
  GLuint vertexArray = 0;
  GLuint buffer = 0;
};

}  // namespace ffglex
