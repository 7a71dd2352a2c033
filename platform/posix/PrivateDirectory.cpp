// Looked up on every open rather than once: opens are rare, and a directory replaced or opened
// up meanwhile is refused from then on.
#include "platform/posix/PrivateDirectory.h"

#include <errno.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <set>

namespace platform::posix {
namespace {

std::string Candidate() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && runtime[0] == '/') return std::string(runtime) + "/pres-objects";
  return "/dev/shm/pres-objects-" + std::to_string(geteuid());
}

// Once per directory and reason: every open would repeat it.
void LogRefusal(const std::string& line) {
  static std::mutex guard;
  static std::set<std::string> logged;
  std::lock_guard<std::mutex> lock(guard);
  if (!logged.insert(line).second) return;
  std::fprintf(stderr, "%s\n", line.c_str());
}

std::string Octal(mode_t mode) {
  char text[8];
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
  return text;
}

}  // namespace

std::string PrivateDirectoryProblem(const struct stat& status) {
  if (!S_ISDIR(status.st_mode)) return "it is not a directory";
  if (status.st_uid != geteuid()) {
    return "it belongs to user " + std::to_string(status.st_uid) + ", not to user " +
           std::to_string(geteuid());
  }
  if ((status.st_mode & 077) != 0) return "its mode " + Octal(status.st_mode) + " lets others in";
  return "";
}

std::string PrivateDirectory() {
  const std::string directory = Candidate();
  if (mkdir(directory.c_str(), 0700) != 0 && errno != EEXIST) {
    LogRefusal("Shared objects: cannot make the private directory " + directory + ".");
    return "";
  }
  struct stat status {};
  if (lstat(directory.c_str(), &status) != 0) {
    LogRefusal("Shared objects: cannot look at the private directory " + directory + ".");
    return "";
  }
  const std::string problem = PrivateDirectoryProblem(status);
  if (!problem.empty()) {
    LogRefusal("Shared objects: " + directory + " is not used because " + problem +
               "; shared memory and named events are refused.");
    return "";
  }
  // A umask may have narrowed our own rights when the directory was made.
  if ((status.st_mode & 0700) != 0700 && chmod(directory.c_str(), 0700) != 0) return "";
  return directory;
}

}  // namespace platform::posix
