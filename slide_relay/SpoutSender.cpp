// Binding of "SpoutLibrary.dll" by full path (its dependencies from its folder and the system's
// only): the module outlives the object it handed out.
#include "slide_relay/SpoutSender.h"

#include "slide_relay/ModuleDirectory.h"

namespace relay {

SpoutSender::~SpoutSender() {
  if (object != nullptr) object->Release();
}

SenderBinding SpoutSender::Bind(const std::string& moduleDirectory) {
  library =
      platform::Module::LoadBesideItsDependencies(JoinPath(moduleDirectory, "SpoutLibrary.dll"));
  if (!library.IsLoaded()) return SenderBinding::kLibraryMissing;
  const auto getSpout = reinterpret_cast<GetSpoutFunc>(library.Symbol("GetSpout"));
  if (getSpout == nullptr) {
    library.Release();
    return SenderBinding::kExportMissing;
  }
  object = getSpout();
  if (object == nullptr) {
    library.Release();
    return SenderBinding::kObjectMissing;
  }
  return SenderBinding::kBound;
}

void SpoutSender::Shutdown() {
  if (object != nullptr) {
    object->ReleaseSender(0);
    object->Release();
    object = nullptr;
  }
  library.Release();
}

}  // namespace relay
