// The plug-in call in progress, kept where a crash handler can read it without locking.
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

}  // namespace host
