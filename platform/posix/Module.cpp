// Modules on Linux: dlopen and dlsym for libraries, dladdr and /proc/self/exe for files.
#include "platform/Module.h"

#include <dlfcn.h>
#include <limits.h>
#include <link.h>
#include <stdlib.h>
#include <unistd.h>

#include "platform/detail/LibrarySystem.h"

namespace platform {

namespace detail {

// A bare name (no slash) makes dlopen search the library path, as LoadLibrary does on Windows.
void* OpenLibrary(const std::string& file, std::string* error) {
  dlerror();
  void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr && error != nullptr) {
    const char* reason = dlerror();
    *error = reason != nullptr ? reason : "dlopen failed";
  }
  return handle;
}

// Only an absolute path: a name without a slash would make dlopen search the library path.
void* OpenLibraryWithDependenciesBeside(const std::string& path, std::string* error) {
  if (path.empty() || path[0] != '/') {
    if (error != nullptr) *error = "not an absolute path";
    return nullptr;
  }
  return OpenLibrary(path, error);
}

void* LibrarySymbol(void* library, const char* name) {
  return dlsym(library, name);
}

void CloseLibrary(void* library) {
  dlclose(library);
}

}  // namespace detail

std::string ModuleFileContaining(const void* address) {
  if (address == nullptr) return "";
  Dl_info info{};
  link_map* map = nullptr;
  if (dladdr1(address, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) == 0 ||
      map == nullptr) {
    return "";
  }
  // The main program's link map has an empty name; a library's name is what dlopen was given.
  if (map->l_name == nullptr || map->l_name[0] == '\0') return ExecutableFile();
  if (map->l_name[0] == '/') return map->l_name;
  char resolved[PATH_MAX];
  if (realpath(map->l_name, resolved) == nullptr) return "";
  return resolved;
}

bool PinModuleContaining(const void* address) {
  Dl_info info{};
  if (address == nullptr || dladdr(address, &info) == 0 || info.dli_fname == nullptr) return false;
  // The reference this takes is never given back; RTLD_NODELETE keeps the module mapped even
  // through the dlclose calls of its other users.
  return dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE) != nullptr;
}

std::string ExecutableFile() {
  char buffer[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", buffer, sizeof(buffer));
  if (length <= 0 || static_cast<size_t>(length) >= sizeof(buffer)) return "";
  return std::string(buffer, static_cast<size_t>(length));
}

}  // namespace platform

namespace platform {

LoadFailure ClassifyLoadFailure(const std::string& path, const std::string& error) {
  if (access(path.c_str(), F_OK) != 0) return LoadFailure::NotFound;
  // dlopen's reason starts with the file it is about: the library itself or a dependency.
  if (error.compare(0, path.size(), path) != 0) {
    return error.find("cannot open shared object file") != std::string::npos
               ? LoadFailure::MissingDependency
               : LoadFailure::Other;
  }
  const char* wrongKinds[] = {"wrong ELF class", "invalid ELF header", "file too short",
                              "not an ELF", "only ET_DYN and ET_EXEC"};
  for (const char* kind : wrongKinds) {
    if (error.find(kind) != std::string::npos) return LoadFailure::WrongKind;
  }
  return LoadFailure::Other;
}

}  // namespace platform
