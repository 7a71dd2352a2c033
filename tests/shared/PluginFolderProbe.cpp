// A stand-in plug-in module: it links the shared foundations and reports their folder.
#include <cstddef>
#include <cstring>
#include <string>

#include "shared/PluginFolder.h"

#ifdef _WIN32
#define PROBE_EXPORT extern "C" __declspec(dllexport)
#else
#define PROBE_EXPORT extern "C" __attribute__((visibility("default")))
#endif

// Copies PluginFolder() with its terminator into `out`; false when it does not fit.
PROBE_EXPORT bool ProbePluginFolder(char* out, size_t capacity) {
  const std::string folder = PluginFolder();
  if (folder.size() + 1 > capacity) return false;
  std::memcpy(out, folder.c_str(), folder.size() + 1);
  return true;
}
