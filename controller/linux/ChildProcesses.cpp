#include "controller/linux/ChildProcesses.h"

#include <signal.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>

namespace show_controller {
namespace {

struct ProcessIds {
  pid_t pid = 0;
  pid_t parent = 0;
  pid_t group = 0;
};

// Every process's ids from /proc/<pid>/stat: after the name's ")" come the state, the parent
// and the process group.
std::vector<ProcessIds> AllProcesses() {
  std::vector<ProcessIds> processes;
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", ignored)) {
    const std::string name = entry.path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream file("/proc/" + name + "/stat");
    const std::string stat((std::istreambuf_iterator<char>(file)),
                           std::istreambuf_iterator<char>());
    const size_t close = stat.rfind(')');
    if (close == std::string::npos || close + 4 >= stat.size()) continue;
    char* end = nullptr;
    ProcessIds ids;
    ids.pid = static_cast<pid_t>(std::stol(name));
    ids.parent = static_cast<pid_t>(std::strtol(stat.c_str() + close + 4, &end, 10));
    ids.group = static_cast<pid_t>(std::strtol(end, nullptr, 10));
    processes.push_back(ids);
  }
  return processes;
}

}  // namespace

std::vector<pid_t> ChildrenOf(pid_t parent) {
  std::vector<pid_t> children;
  for (const ProcessIds& ids : AllProcesses()) {
    if (ids.parent == parent) children.push_back(ids.pid);
  }
  return children;
}

void EndChildren(pid_t parent) {
  for (const pid_t child : ChildrenOf(parent)) kill(child, SIGTERM);
}

bool GroupAlive(pid_t group) {
  return group > 0 && (kill(-group, 0) == 0 || errno == EPERM);
}

std::vector<std::string> BoundSocketsOf(pid_t group) {
  std::set<std::string> inodes;
  for (const ProcessIds& ids : AllProcesses()) {
    if (ids.group != group) continue;
    std::error_code ignored;
    const std::string fds = "/proc/" + std::to_string(ids.pid) + "/fd";
    for (const auto& entry : std::filesystem::directory_iterator(fds, ignored)) {
      const std::string target = std::filesystem::read_symlink(entry.path(), ignored).string();
      if (target.rfind("socket:[", 0) == 0) inodes.insert(target.substr(8, target.size() - 9));
    }
  }
  // Lines of "Num RefCount Protocol Flags Type St Inode Path"; bound sockets have a path.
  std::vector<std::string> paths;
  std::ifstream table("/proc/net/unix");
  std::string line;
  std::getline(table, line);
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string skipped;
    std::string inode;
    std::string path;
    for (int field = 0; field < 6; ++field) fields >> skipped;
    fields >> inode >> path;
    if (!path.empty() && path[0] == '/' && inodes.count(inode) != 0) paths.push_back(path);
  }
  return paths;
}

}  // namespace show_controller
