// Stack walk to the module that made an allocation.
#include "bench/support/AllocatingModule.h"

#include <dlfcn.h>
#include <execinfo.h>

#include <cstring>

namespace bench_support {

bool ModuleNameContains(const char* module, const char* part) {
  return module != nullptr && std::strstr(module, part) != nullptr;
}

bool IsGlDriverModule(const char* module) {
  return ModuleNameContains(module, "dri") || ModuleNameContains(module, "libGL") ||
         ModuleNameContains(module, "glapi") || ModuleNameContains(module, "LLVM") ||
         ModuleNameContains(module, "gallium");
}

const char* AllocatingModule(const char* programName) {
  void* frames[48];
  const int depth = backtrace(frames, 48);
  for (int index = 1; index < depth; ++index) {
    Dl_info info{};
    if (dladdr(frames[index], &info) == 0) continue;
    const char* file = info.dli_fname;
    if (ModuleNameContains(file, "libc.so") || ModuleNameContains(file, "libstdc++") ||
        ModuleNameContains(file, "libgcc_s") || ModuleNameContains(file, programName)) {
      continue;
    }
    return file;
  }
  return nullptr;
}

}  // namespace bench_support
