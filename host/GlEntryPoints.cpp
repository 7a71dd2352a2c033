// glewInit for the host's own context, leaving no error flag behind for the plug-ins.
#include "host/GlEntryPoints.h"

#include <GL/glew.h>

namespace host {

bool LoadGlEntryPoints(std::string* error) {
  glewExperimental = GL_TRUE;
  const GLenum glewResult = glewInit();
  if (glewResult != GLEW_OK) {
    if (error != nullptr) {
      *error = std::string("glewInit failed: ") +
               reinterpret_cast<const char*>(glewGetErrorString(glewResult));
    }
    return false;
  }
  // glewInit asks for the extension string the old way, which a core context rejects.
  for (int drained = 0; drained < 8 && glGetError() != GL_NO_ERROR; ++drained) {
  }
  return true;
}

}  // namespace host
