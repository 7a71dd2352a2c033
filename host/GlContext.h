// An OpenGL 4.1 core context of the host's own, current on the creating thread:
// GLX on a pbuffer (Linux, needs a display such as Xvfb), WGL on a hidden window (Windows, Wine).
#pragma once

#include <memory>
#include <string>

namespace host {

class GlContext {
 public:
  virtual ~GlContext() = default;
  // Creates the context and makes it current; null with `error` set on failure.
  static std::unique_ptr<GlContext> Create(std::string* error);
  virtual bool MakeCurrent() = 0;
};

}  // namespace host
