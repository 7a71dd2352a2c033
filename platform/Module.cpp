// Module ownership and the checks before a load, the same on every system; the system calls
// are in posix/Module.cpp and win32/Module.cpp.
#include "platform/Module.h"

#include <utility>

#include "platform/detail/LibrarySystem.h"

namespace platform {

Module::~Module() {
  Release();
}

Module::Module(Module&& other) noexcept : handle(std::exchange(other.handle, nullptr)) {}

Module& Module::operator=(Module&& other) noexcept {
  if (this != &other) {
    Release();
    handle = std::exchange(other.handle, nullptr);
  }
  return *this;
}

Module Module::LoadByPath(const std::string& path, std::string* error) {
  if (path.empty()) {
    if (error != nullptr) *error = "empty path";
    return Module();
  }
  return Module(detail::OpenLibrary(path, error));
}

Module Module::LoadBesideItsDependencies(const std::string& path, std::string* error) {
  if (path.empty()) {
    if (error != nullptr) *error = "empty path";
    return Module();
  }
  return Module(detail::OpenLibraryWithDependenciesBeside(path, error));
}

Module Module::LoadByName(const std::string& name, std::string* error) {
  if (name.empty()) {
    if (error != nullptr) *error = "empty name";
    return Module();
  }
  return Module(detail::OpenLibrary(name, error));
}

void* Module::Symbol(const char* name) const {
  if (handle == nullptr || name == nullptr) return nullptr;
  return detail::LibrarySymbol(handle, name);
}

void Module::Release() {
  if (handle != nullptr) detail::CloseLibrary(std::exchange(handle, nullptr));
}

}  // namespace platform
