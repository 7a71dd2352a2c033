// Helper programs on posix: posix_spawn with the inherited descriptors moved to 3, 4, ... and
// all others closed (closefrom), stdio on /dev/null, signals at their defaults; then the data
// limit through prlimit before the child is given any work.
#include "platform/ChildProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

#include "platform/posix/SpawnSignals.h"

extern char** environ;

namespace platform {
namespace {

constexpr int kFirstInheritedDescriptor = 3;

// Children let go before they ended: collected by later starts, so they do not stay zombies.
std::mutex abandonedMutex;
std::vector<pid_t> abandonedChildren;

void CollectAbandonedChildren() {
  std::lock_guard<std::mutex> lock(abandonedMutex);
  abandonedChildren.erase(
      std::remove_if(abandonedChildren.begin(), abandonedChildren.end(),
                     [](pid_t child) { return waitpid(child, nullptr, WNOHANG) != 0; }),
      abandonedChildren.end());
}

}  // namespace

ChildProcess::~ChildProcess() {
  Release();
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid(std::exchange(other.pid, 0)), killed(std::exchange(other.killed, false)) {}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
  if (this != &other) {
    Release();
    pid = std::exchange(other.pid, 0);
    killed = std::exchange(other.killed, false);
  }
  return *this;
}

ChildProcess ChildProcess::Start(const std::string& program,
                                 const std::vector<std::string>& arguments,
                                 const std::vector<HandleForChild>& handles,
                                 uint64_t memoryLimitBytes, std::string* error) {
  CollectAbandonedChildren();
  ChildProcess child;
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  const size_t slash = program.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : program.substr(0, slash + 1);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  // Errors of the child (a sanitizer's report, say) still reach ours.
  // Through descriptors above every source and target first: a handle may sit where another
  // one is to go.
  int above = kFirstInheritedDescriptor + static_cast<int>(handles.size());
  for (const HandleForChild& handle : handles) {
    above = std::max(above, static_cast<int>(handle.value) + 1);
  }
  for (size_t i = 0; i < handles.size(); ++i) {
    posix_spawn_file_actions_adddup2(&actions, static_cast<int>(handles[i].value),
                                     above + static_cast<int>(i));
  }
  for (size_t i = 0; i < handles.size(); ++i) {
    posix_spawn_file_actions_adddup2(&actions, above + static_cast<int>(i),
                                     kFirstInheritedDescriptor + static_cast<int>(i));
  }
  posix_spawn_file_actions_addclosefrom_np(
      &actions, kFirstInheritedDescriptor + static_cast<int>(handles.size()));
  posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());

  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, ResetChildSignals(attributes));

  pid_t started = 0;
  const int result =
      posix_spawn(&started, program.c_str(), &actions, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (result != 0) {
    if (error != nullptr) *error = strerror(result);
    return child;
  }
  child.pid = started;
  if (memoryLimitBytes != 0) {
    const rlimit limit{memoryLimitBytes, memoryLimitBytes};
    if (prlimit(started, RLIMIT_DATA, &limit, nullptr) != 0) {
      if (error != nullptr) *error = std::string("the memory limit failed: ") + strerror(errno);
      child.Kill();
      child.Wait();
      return ChildProcess();
    }
  }
  return child;
}

bool ChildProcess::IsValid() const {
  return pid > 0;
}

void ChildProcess::Kill() {
  if (pid <= 0) return;
  // Until Wait reaps it, the id is still the child's, even as a zombie.
  if (kill(pid, SIGKILL) == 0) killed = true;
}

ChildExit ChildProcess::Wait() {
  ChildExit exit;
  if (pid <= 0) return exit;
  int status = 0;
  pid_t result;
  do {
    result = waitpid(pid, &status, 0);
  } while (result < 0 && errno == EINTR);
  pid = 0;
  if (result < 0) return {ChildEnd::Killed, 0};
  if (WIFEXITED(status)) return {ChildEnd::Exited, static_cast<uint32_t>(WEXITSTATUS(status))};
  const int signal = WTERMSIG(status);
  exit.code = static_cast<uint32_t>(signal);
  if (signal == SIGABRT) {
    exit.how = ChildEnd::Aborted;
  } else if (signal == SIGKILL || signal == SIGTERM || signal == SIGINT || signal == SIGHUP) {
    exit.how = ChildEnd::Killed;
  } else {
    exit.how = ChildEnd::Crashed;
  }
  return exit;
}

void ChildProcess::Abandon() {
  if (pid <= 0) return;
  if (waitpid(pid, nullptr, WNOHANG) == 0) {
    try {
      std::lock_guard<std::mutex> lock(abandonedMutex);
      abandonedChildren.push_back(pid);
    } catch (const std::bad_alloc&) {
      // Left a zombie until we end.
    }
  }
  pid = 0;
}

uint64_t ChildProcess::PeakMemory() const {
  return 0;
}

void ChildProcess::Release() {
  if (pid <= 0) return;
  Kill();
  Wait();
}

std::string HandleTextInChild(size_t position, HandleForChild) {
  return std::to_string(kFirstInheritedDescriptor + static_cast<int>(position));
}

intptr_t HandleFromText(const std::string& text) {
  char* end = nullptr;
  const long value = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0' || value < kFirstInheritedDescriptor) return -1;
  return static_cast<intptr_t>(value);
}

void EndWithParent() {
  prctl(PR_SET_PDEATHSIG, SIGKILL);
}

uint64_t ChildMemoryLimit(uint64_t wanted) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  (void)wanted;
  return 0;
#else
  return wanted;
#endif
}

}  // namespace platform
