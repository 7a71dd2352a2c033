// What a Slidra instance asks of the system besides its events and its controller process:
// the millisecond tick, whether the host is in front, the keys, its own folder and its logs'
// folder, the library loader, and the state that all instances of one process share. The plug-in
// runs on SystemEnvironment(); tests give their own back-end.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "shared/RemoteKeys.h"

// One library loaded at run time; unloaded when destroyed.
class LoadedLibrary {
 public:
  virtual ~LoadedLibrary() = default;
  // The export's address; null when the library has none of that name.
  virtual void* Symbol(const char* name) const = 0;
};

// Diagnostics state shared by every instance in the process (the frame pass's first-pass line
// and the last logged fit mode).
struct SharedDiagnostics {
  bool processOpenGLLogged = false;
  int32_t lastLoggedRenderMode = -1;
};

class SlidraEnvironment {
 public:
  virtual ~SlidraEnvironment() = default;

  // The system's 64-bit millisecond tick.
  virtual uint64_t TickMilliseconds() = 0;
  // True when the foreground window belongs to the host program; asked anew every call.
  virtual bool IsHostForeground() = 0;
  virtual const KeySource& Keys() = 0;
  // The plug-in's folder, ending in its separator; "" when it cannot be read.
  virtual std::string PluginFolder() = 0;
  // Where the receiver's, the controller's and the relay's logs go, ending in its separator;
  // "" when no folder can be written (slide_source/LogFolder.h).
  virtual std::string LogFolder() = 0;
  // Loads the library at the full path `path` (its own dependencies from its folder and the
  // system's only); null when it cannot be loaded.
  virtual std::unique_ptr<LoadedLibrary> LoadLibrary(const std::string& path) = 0;
  virtual SharedDiagnostics& Diagnostics() = 0;
};

// The real system: platform tick, foreground and keys, the plug-in module's folder, run-time
// libraries; one SharedDiagnostics per process.
SlidraEnvironment& SystemEnvironment();
