// Loading "SpoutDX.dll" and "Spout.dll" by full path from this module's own folder, with the
// search for their own dependencies kept to that folder and the system's (never the current
// folder or PATH).
#include "spout/library/LibraryModules.h"

#include <string>

namespace spout {
namespace {

// An address inside this module, to find the module's file from.
const char kModuleAnchor = 0;

std::string OwnFolder() {
  const std::string file = platform::ModuleFileContaining(&kModuleAnchor);
  const size_t separator = file.find_last_of("\\/");
  return separator == std::string::npos ? std::string() : file.substr(0, separator + 1);
}

template <typename Table, typename GetTable>
const Table* LoadTable(const std::string& path, const char* entryPoint, uint32_t version,
                       platform::Module* module) {
  *module = platform::Module::LoadBesideItsDependencies(path);
  const auto getTable = reinterpret_cast<GetTable>(module->Symbol(entryPoint));
  const Table* table = getTable != nullptr ? getTable(version) : nullptr;
  if (table == nullptr || table->version != version || table->structBytes < sizeof(Table)) {
    module->Release();
    return nullptr;
  }
  return table;
}

}  // namespace

bool LibraryModules::Load() {
  const std::string folder = OwnFolder();
  if (folder.empty()) return false;
  transport = LoadTable<SpoutTransportApi, GetSpoutTransportFunc>(
      folder + "SpoutDX.dll", "GetSpoutTransport", SPOUT_TRANSPORT_API_VERSION, &transportModule);
  gl = LoadTable<SpoutGlApi, GetSpoutGlFunc>(folder + "Spout.dll", "GetSpoutGl",
                                             SPOUT_GL_API_VERSION, &glModule);
  return transport != nullptr && gl != nullptr;
}

}  // namespace spout
