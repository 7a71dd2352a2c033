// Paths beside the executable, written in the executable path's own separator.
#include "slide_relay/ModuleDirectory.h"

namespace relay {

std::string ModuleDirectoryOf(const std::string& executablePath) {
  const size_t separator = executablePath.find_last_of("\\/");
  if (separator == std::string::npos) return ".";
  return executablePath.substr(0, separator);
}

std::string JoinPath(const std::string& directory, const std::string& fileName) {
  const char separator = directory.find('\\') != std::string::npos ? '\\' : '/';
  return directory + separator + fileName;
}

}  // namespace relay
