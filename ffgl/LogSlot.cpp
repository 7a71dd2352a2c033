// The host log slot and the SetLogCallback export that fills it.
#include "LogSlot.h"

#include <atomic>

#include "FFGLExports.h"

namespace {

// Atomic only so that a host setting it from another thread is not a data race.
std::atomic<FFLogCallback> logCallback{nullptr};

}  // namespace

namespace ffgl {

void StoreLogCallback(FFLogCallback callback) {
  logCallback.store(callback, std::memory_order_relaxed);
}

FFLogCallback LoadLogCallback() {
  return logCallback.load(std::memory_order_relaxed);
}

}  // namespace ffgl

FF_EXPORT void FF_CALL SetLogCallback(FFLogCallback callback) {
  ffgl::StoreLogCallback(callback);
}
