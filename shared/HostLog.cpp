// Host log through the module's log slot: no fallback, no buffering, text unchanged.
#include "shared/HostLog.h"

#include "ffgl/LogSlot.h"

void HostLog(const char* message) {
  if (message == nullptr) return;
  const FFLogCallback callback = ffgl::LoadLogCallback();
  if (callback == nullptr) return;
  // The callback's parameter is not const by the host's declaration; it only reads the text.
  callback(const_cast<char*>(message));
}
