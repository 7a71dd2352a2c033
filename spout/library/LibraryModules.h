// The two modules behind the library object, loaded from the folder of "SpoutLibrary.dll"
// itself: "SpoutDX.dll" (frame transport) and "Spout.dll" (OpenGL side).
#pragma once

#include "platform/Module.h"
#include "spout/gl/GlApi.h"
#include "spout/transport/TransportApi.h"

namespace spout {

struct LibraryModules {
  // Both modules with their tables of the expected version; false when a file, its entry
  // point or that version is missing.
  bool Load();

  // The tables point into the modules: keep the modules declared first, released last.
  platform::Module transportModule;
  platform::Module glModule;
  const SpoutTransportApi* transport = nullptr;
  const SpoutGlApi* gl = nullptr;
};

}  // namespace spout
