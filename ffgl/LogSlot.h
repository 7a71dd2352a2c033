// The module's one host log slot: written by the SetLogCallback export, read by the log
// helper of the plug-ins. A plain pointer, no lock: the host sets it on its own thread.
#pragma once

#include "FFGLAbi.h"

namespace ffgl {

void StoreLogCallback(FFLogCallback callback);
FFLogCallback LoadLogCallback();

}  // namespace ffgl
