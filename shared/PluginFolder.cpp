// The plug-in's folder, found from an address inside this library's own code: the library
// is linked into each plug-in, so the address lies in the plug-in's module, not the host's.
#include "shared/PluginFolder.h"

#include "platform/Module.h"

namespace {

void AddressInsideThePlugin() {}

}  // namespace

std::string PluginFolder() {
  const std::string file =
      platform::ModuleFileContaining(reinterpret_cast<const void*>(&AddressInsideThePlugin));
  const size_t separator = file.find_last_of("\\/");
  if (separator == std::string::npos) return std::string();
  return file.substr(0, separator + 1);
}
