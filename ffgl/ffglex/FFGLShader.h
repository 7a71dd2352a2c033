// A vertex + fragment program: compiled and linked from sources, its uniform locations
// looked up by name and cached, freed with every GL name zeroed. Build errors are reported
// on the debugger output and standard output ("Vertex Shader error: ", "Fragment Shader error: ").
#pragma once

#include <string>
#include <unordered_map>

#include "../FFGLGl.h"

namespace ffglex {

class FFGLShader {
 public:
  FFGLShader() = default;
  ~FFGLShader();
  FFGLShader(const FFGLShader&) = delete;
  FFGLShader& operator=(const FFGLShader&) = delete;

  // Compiles both stages and links; on any failure reports it, deletes what it made, false.
  bool Compile(const char* vertexSource, const char* fragmentSource);
  bool IsReady() const { return program != 0; }
  GLuint GetGLID() const { return program; }
  // Location of a uniform (cached); -1 when the linker dropped it or there is no program.
  GLint FindUniform(const char* name);
  // Deletes shaders and program, zeroes the names and empties the location cache.
  void FreeGLResources();

 private:
  GLuint vertexShader = 0;
  GLuint fragmentShader = 0;
  GLuint program = 0;
  std::unordered_map<std::string, GLint> uniformLocations;
};

}  // namespace ffglex
