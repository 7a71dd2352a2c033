// A loadable library that exports no plugMain, to prove the host refuses it by name.
#include "ffgl/FFGLAbi.h"

FF_EXPORT int NotAPluginVersion() {
  return 1;
}
