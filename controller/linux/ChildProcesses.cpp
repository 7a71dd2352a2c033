#include "controller/linux/ChildProcesses.h"

#include <signal.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace show_controller {
namespace {

// The parent id from /proc/<pid>/stat (the field after the state, behind the name's ")").
pid_t ParentOf(const std::string& pid) {
  std::ifstream file("/proc/" + pid + "/stat");
  const std::string stat((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  const size_t close = stat.rfind(')');
  if (close == std::string::npos || close + 4 >= stat.size()) return 0;
  return static_cast<pid_t>(std::strtol(stat.c_str() + close + 4, nullptr, 10));
}

}  // namespace

std::vector<pid_t> ChildrenOf(pid_t parent) {
  std::vector<pid_t> children;
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", ignored)) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    if (ParentOf(name) == parent) children.push_back(static_cast<pid_t>(std::stol(name)));
  }
  return children;
}

void EndChildren(pid_t parent) {
  for (const pid_t child : ChildrenOf(parent)) kill(child, SIGTERM);
}

bool GroupAlive(pid_t group) {
  return group > 0 && (kill(-group, 0) == 0 || errno == EPERM);
}

}  // namespace show_controller
