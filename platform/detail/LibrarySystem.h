// The three calls each system gives the portable Module: load, look up, release.
#pragma once

#include <string>

namespace platform::detail {

// The loaded library's handle; null with the system's reason in `error` (when given).
void* OpenLibrary(const std::string& file, std::string* error);
// Only a full path; dependencies from the library's folder, then the system's folders.
void* OpenLibraryWithDependenciesBeside(const std::string& path, std::string* error);
// Null when the library does not export `name`.
void* LibrarySymbol(void* library, const char* name);
void CloseLibrary(void* library);

}  // namespace platform::detail
