// The plug-in call in progress, kept where a crash handler can read it without locking, and the
// report line the handlers write.
#include "host/CrashReport.h"

#include <atomic>

namespace host {
namespace {

std::atomic<const char*> currentCall{nullptr};

}  // namespace

PluginCallScope::PluginCallScope(const char* call) : previous(currentCall.exchange(call)) {}

PluginCallScope::~PluginCallScope() {
  currentCall.store(previous);
}

const char* CurrentPluginCall() {
  return currentCall.load();
}

void WriteCrashReport(void (*write)(const char* text), const char* what) {
  const char* call = CurrentPluginCall();
  if (call != nullptr) {
    write("ffgl-host: plug-in crashed in ");
    write(call);
  } else {
    write("ffgl-host: crashed outside any plug-in call");
  }
  write(" (");
  write(what);
  write(")\n");
}

}  // namespace host
