// GL entry points on Windows: wglGetProcAddress, whose answer belongs to the current context.
#include "spout/gl/GlFunctions.h"

#include <cstdint>

namespace spout::gl {

BindBufferFunc LookUpBindBuffer() {
  const PROC address = wglGetProcAddress("glBindBuffer");
  // Some drivers answer a missing function with a small number instead of null.
  const auto value = reinterpret_cast<intptr_t>(address);
  if (value >= -1 && value <= 3) return nullptr;
  return reinterpret_cast<BindBufferFunc>(reinterpret_cast<void*>(address));
}

}  // namespace spout::gl
