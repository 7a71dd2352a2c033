// The GL entry points beyond OpenGL 1.1 (GLEW), loaded for the context that each system's
// GlContext has just made current.
#pragma once

#include <string>

namespace host {

// False with `error` set when glewInit fails.
bool LoadGlEntryPoints(std::string* error);

}  // namespace host
