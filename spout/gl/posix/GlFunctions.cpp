// GL entry points on Linux: glXGetProcAddressARB.
#include "spout/gl/GlFunctions.h"

#include <GL/glx.h>

namespace spout::gl {

BindBufferFunc LookUpBindBuffer() {
  return reinterpret_cast<BindBufferFunc>(
      glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glBindBuffer")));
}

}  // namespace spout::gl
