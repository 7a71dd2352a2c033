// Program building with the kit's error report, and the uniform location cache.
#include "FFGLShader.h"

#include <vector>

#include "DebugOutput.h"

namespace ffglex {
namespace {

// GL's diagnostic text for a shader or a program, read with that kind's two queries.
std::string InfoLog(GLuint object, PFNGLGETSHADERIVPROC getParameter,
                    PFNGLGETSHADERINFOLOGPROC getLog) {
  // GL's length includes the terminating NUL. If there is no log, one zeroed byte remains and the
  // result is an empty string.
  GLint length = 0;
  getParameter(object, GL_INFO_LOG_LENGTH, &length);
  std::vector<GLchar> text(static_cast<size_t>(length > 0 ? length : 1), '\0');
  getLog(object, static_cast<GLsizei>(text.size()), nullptr, text.data());
  return text.data();
}

void Report(const char* prefix, const std::string& diagnostic) {
  ReportToDebugger((prefix + diagnostic).c_str());
}

// A compiled shader of `type`, or 0 after reporting why not.
GLuint CompileStage(GLenum type, const char* source, const char* errorPrefix) {
  if (!source) {
    Report(errorPrefix, "no source");
    return 0;
  }
  GLuint shader = glCreateShader(type);
  if (shader == 0) {
    Report(errorPrefix, "glCreateShader failed");
    return 0;
  }
  // With null lengths GL reads the source up to its NUL, so it must be terminated.
  glShaderSource(shader, 1, &source, nullptr);
  glCompileShader(shader);
  GLint compiled = GL_FALSE;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
  if (compiled != GL_TRUE) {
    // The log has to be read before the shader is deleted, since it goes with the object.
    Report(errorPrefix, InfoLog(shader, glGetShaderiv, glGetShaderInfoLog));
    glDeleteShader(shader);
    return 0;
  }
  return shader;
}

constexpr const char* kVertexError = "Vertex Shader error: ";
// A link failure concerns the whole program; it is reported with the last stage built.
constexpr const char* kFragmentError = "Fragment Shader error: ";

}  // namespace

FFGLShader::~FFGLShader() {
  FreeGLResources();
}

// Replaces whatever was built before, so after a failure the old program is gone too and
// FindUniform gives -1. Each failing path leaves all three names at 0.
bool FFGLShader::Compile(const char* vertexSource, const char* fragmentSource) {
  FreeGLResources();
  vertexShader = CompileStage(GL_VERTEX_SHADER, vertexSource, kVertexError);
  if (vertexShader == 0) return false;
  fragmentShader = CompileStage(GL_FRAGMENT_SHADER, fragmentSource, kFragmentError);
  if (fragmentShader == 0) {
    FreeGLResources();
    return false;
  }
  program = glCreateProgram();
  if (program == 0) {
    Report(kFragmentError, "glCreateProgram failed");
    FreeGLResources();
    return false;
  }
  glAttachShader(program, vertexShader);
  glAttachShader(program, fragmentShader);
  glLinkProgram(program);
  GLint linked = GL_FALSE;
  glGetProgramiv(program, GL_LINK_STATUS, &linked);
  if (linked != GL_TRUE) {
    // Reported before FreeGLResources, which deletes the program that holds the log.
    Report(kFragmentError, InfoLog(program, glGetProgramiv, glGetProgramInfoLog));
    FreeGLResources();
    return false;
  }
  return true;
}

// Asks GL once per name and program. A missing uniform's -1 is cached as well, and glUniform calls
// silently ignore that location.
GLint FFGLShader::FindUniform(const char* name) {
  if (program == 0 || !name) return -1;
  auto cached = uniformLocations.find(name);
  if (cached != uniformLocations.end()) return cached->second;
  const GLint location = glGetUniformLocation(program, name);
  uniformLocations.emplace(name, location);
  return location;
}

void FFGLShader::FreeGLResources() {
  // Deleting the program first detaches its shaders, so the deletes below can free them at once.
  // If the program is still in use, GL delays all of this until it no longer is.
  if (program != 0) glDeleteProgram(program);
  if (vertexShader != 0) glDeleteShader(vertexShader);
  if (fragmentShader != 0) glDeleteShader(fragmentShader);
  program = 0;
  vertexShader = 0;
  fragmentShader = 0;
  // Locations belong to one linked program; kept entries would send values to the wrong uniforms
  // after the next Compile.
  uniformLocations.clear();
}

}  // namespace ffglex
