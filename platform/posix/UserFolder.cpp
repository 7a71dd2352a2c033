// The user's state folder on posix: $XDG_STATE_HOME (an absolute path) or ~/.local/state, as
// the XDG base directory rules say, then the named folder in it; folders that are made get
// mode 0700 (the rules ask that for the user's own data).
#include "platform/UserFolder.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>

namespace platform {
namespace {

bool MakeFolder(const std::string& path) {
  if (mkdir(path.c_str(), 0700) == 0 || errno == EEXIST) {
    struct stat status {};
    return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
  }
  return false;
}

// Makes each folder of `path` (absolute, without a trailing "/") that is missing.
bool MakeFolders(const std::string& path) {
  for (size_t slash = path.find('/', 1); slash != std::string::npos;
       slash = path.find('/', slash + 1)) {
    if (!MakeFolder(path.substr(0, slash))) return false;
  }
  return MakeFolder(path);
}

}  // namespace

std::string UserStateFolder(const std::string& name) {
  const char* state = std::getenv("XDG_STATE_HOME");
  std::string base;
  if (state != nullptr && state[0] == '/') {
    base = state;
  } else {
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] != '/') return std::string();
    base = std::string(home) + "/.local/state";
  }
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  const std::string folder = base + "/" + name;
  return MakeFolders(folder) ? folder + "/" : std::string();
}

}  // namespace platform
