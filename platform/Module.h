// Run-time loaded libraries and the files of loaded modules.
// Ownership in Module.cpp; the system calls in win32/Module.cpp (LoadLibraryW/ExW,
// GetModuleHandleExW) and posix/Module.cpp (dlopen, dladdr).
#pragma once

#include <string>

namespace platform {

// One loaded library; releases it exactly once (move-only).
class Module {
 public:
  Module() = default;
  ~Module();
  Module(Module&& other) noexcept;
  Module& operator=(Module&& other) noexcept;
  Module(const Module&) = delete;
  Module& operator=(const Module&) = delete;

  // Loads from a full UTF-8 path; empty Module on failure, with the system's reason in `error`
  // when it is given.
  static Module LoadByPath(const std::string& path, std::string* error = nullptr);
  // Loads from a full UTF-8 path and nowhere else (a path that is not absolute loads nothing);
  // the library's own dependencies are found in its folder first, then in the system's
  // folders, never in the current folder or on PATH (Windows).
  static Module LoadBesideItsDependencies(const std::string& path, std::string* error = nullptr);
  // Loads by a bare file name through the system's library search order.
  static Module LoadByName(const std::string& name, std::string* error = nullptr);

  bool IsLoaded() const { return handle != nullptr; }
  // The exported symbol's address; null when it is not exported or nothing is loaded.
  void* Symbol(const char* name) const;
  void Release();

 private:
  explicit Module(void* handle) : handle(handle) {}
  void* handle = nullptr;
};

// Full path (UTF-8) of the module file that contains `address`, without adding a reference;
// "" when it cannot be read.
std::string ModuleFileContaining(const void* address);

// Keeps the module that contains `address` loaded until the process ends, whatever releases it
// later; for a module whose code a thread may still run after the module's user let it go.
// False when it cannot be pinned.
bool PinModuleContaining(const void* address);

// Why a library at a full path did not load, from the system's reason that LoadByPath or
// LoadBesideItsDependencies gave.
enum class LoadFailure {
  NotFound,
  // win32 ERROR_BAD_EXE_FORMAT: not a 64-bit library; posix: a wrong ELF class or no ELF file.
  WrongKind,
  // win32 ERROR_MOD_NOT_FOUND for a file that is there; posix: dlopen names another file.
  MissingDependency,
  Other,
};
LoadFailure ClassifyLoadFailure(const std::string& path, const std::string& error);

// Full path (UTF-8) of the running executable; "" when it cannot be read.
std::string ExecutableFile();

}  // namespace platform
