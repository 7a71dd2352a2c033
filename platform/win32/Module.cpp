// Modules on Windows: LoadLibraryW, LoadLibraryExW and GetProcAddress for libraries,
// GetModuleHandleExW and GetModuleFileNameW for module files.
#include "platform/Module.h"

#include <windows.h>

#include <vector>

#include "platform/detail/LibrarySystem.h"
#include "platform/win32/SystemMessage.h"
#include "platform/win32/WideString.h"

namespace platform {
namespace {

// The longest path the wide calls can return, in UTF-16 units.
constexpr DWORD kLongestPath = 32768;

std::string FileOfModule(HMODULE module) {
  std::vector<wchar_t> buffer(kLongestPath);
  const DWORD length = GetModuleFileNameW(module, buffer.data(), kLongestPath);
  // A full buffer means the name was cut off.
  if (length == 0 || length >= kLongestPath) return "";
  return Utf8FromWide(buffer.data(), length);
}

}  // namespace

namespace detail {

void* OpenLibrary(const std::string& file, std::string* error) {
  HMODULE handle = LoadLibraryW(WideFromUtf8(file).c_str());
  if (handle == nullptr && error != nullptr) *error = SystemMessage(GetLastError());
  return handle;
}

// The two search flags make LoadLibraryExW refuse a path that is not fully qualified, and
// leave the current folder and PATH out of the search for the library's dependencies.
void* OpenLibraryWithDependenciesBeside(const std::string& path, std::string* error) {
  HMODULE handle =
      LoadLibraryExW(WideFromUtf8(path).c_str(), nullptr,
                     LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
  if (handle == nullptr && error != nullptr) *error = SystemMessage(GetLastError());
  return handle;
}

void* LibrarySymbol(void* library, const char* name) {
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}

void CloseLibrary(void* library) {
  FreeLibrary(static_cast<HMODULE>(library));
}

}  // namespace detail

std::string ModuleFileContaining(const void* address) {
  // A null name would make GetModuleHandleExW answer with the executable.
  if (address == nullptr) return "";
  HMODULE module = nullptr;
  if (!GetModuleHandleExW(
          GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
          static_cast<LPCWSTR>(address), &module)) {
    return "";
  }
  return FileOfModule(module);
}

bool PinModuleContaining(const void* address) {
  if (address == nullptr) return false;
  HMODULE module = nullptr;
  return GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                            static_cast<LPCWSTR>(address), &module) != 0;
}

std::string ExecutableFile() {
  return FileOfModule(nullptr);
}

}  // namespace platform

namespace platform {

namespace {

bool IsSystemError(const std::string& message, DWORD code) {
  const std::string prefix = "error " + std::to_string(code);
  return message.rfind(prefix, 0) == 0 &&
         (message.size() == prefix.size() || message[prefix.size()] == ':');
}

}  // namespace

LoadFailure ClassifyLoadFailure(const std::string& path, const std::string& error) {
  if (GetFileAttributesW(WideFromUtf8(path).c_str()) == INVALID_FILE_ATTRIBUTES) {
    return LoadFailure::NotFound;
  }
  // The reason starts with the system's error code (SystemMessage above).
  if (IsSystemError(error, ERROR_BAD_EXE_FORMAT)) {
    return LoadFailure::WrongKind;
  }
  if (IsSystemError(error, ERROR_MOD_NOT_FOUND)) {
    return LoadFailure::MissingDependency;
  }
  return LoadFailure::Other;
}

}  // namespace platform
