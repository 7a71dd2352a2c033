// The system back-end of SlidraEnvironment.
#include "platform/Module.h"
#include "platform/Time.h"
#include "platform/UserFolder.h"
#include "shared/PluginFolder.h"
#include "slide_source/LogFolder.h"
#include "slide_source/SlidraEnvironment.h"

namespace {

class ModuleLibrary final : public LoadedLibrary {
 public:
  explicit ModuleLibrary(platform::Module module) : module(std::move(module)) {}
  void* Symbol(const char* name) const override { return module.Symbol(name); }

 private:
  platform::Module module;
};

class SystemBackEnd final : public SlidraEnvironment {
 public:
  uint64_t TickMilliseconds() override { return platform::TickMilliseconds(); }
  bool IsHostForeground() override { return ::IsHostForeground(); }
  const KeySource& Keys() override { return SystemKeys(); }
  std::string PluginFolder() override { return ::PluginFolder(); }
  std::string LogFolder() override { return logFolder.Folder(); }
  std::unique_ptr<LoadedLibrary> LoadLibrary(const std::string& path) override {
    platform::Module module = platform::Module::LoadBesideItsDependencies(path);
    if (!module.IsLoaded()) return nullptr;
    return std::make_unique<ModuleLibrary>(std::move(module));
  }
  SharedDiagnostics& Diagnostics() override { return diagnostics; }

 private:
  SharedDiagnostics diagnostics;
  LogFolderChoice logFolder{::PluginFolder(),
                            [] { return platform::UserStateFolder(kUserLogFolderName); }};
};

// Built at module load, so it outlives the kit's parameter prototype, which is made at the
// first host call and destroyed before module-level objects.
SystemBackEnd systemEnvironment;

}  // namespace

SlidraEnvironment& SystemEnvironment() {
  return systemEnvironment;
}
