// Child processes on posix: the Windows command line is split with the Windows rules and
// started with posix_spawnp in the working folder, stdio on /dev/null. A child stays in our
// process group, so that it belongs to the tree that started it; a tree's leader gets a group
// of its own (which also keeps a terminal's stop away from it, as from a hidden process).
#include "platform/Process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <mutex>
#include <sstream>
#include <vector>

#include "platform/Module.h"
#include "platform/posix/SpawnSignals.h"

extern char** environ;

namespace platform {
namespace {

// How long Terminate waits for the killed child so that its status can be collected.
constexpr uint32_t kTerminateReapMilliseconds = 5000;

// Children that were closed while still running: collected later so they do not stay zombies.
// Never destroyed: a detached thread (a stop that is still waiting) may close a child while the
// process exits.
struct ForgottenChildren {
  std::mutex mutex;
  std::vector<pid_t> children;
};

ForgottenChildren& Forgotten() {
  static ForgottenChildren* forgotten = new ForgottenChildren;
  return *forgotten;
}

void CollectForgottenChildren() {
  ForgottenChildren& forgotten = Forgotten();
  std::lock_guard<std::mutex> lock(forgotten.mutex);
  forgotten.children.erase(
      std::remove_if(forgotten.children.begin(), forgotten.children.end(),
                     [](pid_t child) { return waitpid(child, nullptr, WNOHANG) != 0; }),
      forgotten.children.end());
}

void Forget(pid_t child) {
  ForgottenChildren& forgotten = Forgotten();
  std::lock_guard<std::mutex> lock(forgotten.mutex);
  forgotten.children.push_back(child);
}

std::string ExecutableFolder() {
  const std::string file = ExecutableFile();
  const size_t slash = file.rfind('/');
  return slash == std::string::npos ? "" : file.substr(0, slash + 1);
}

bool IsExecutableFile(const std::string& path) {
  struct stat status {};
  return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
         access(path.c_str(), X_OK) == 0;
}

// The program as Windows would find it: a bare name beside the running executable first,
// then on the search path; a relative path against the caller's folder, not the child's.
std::string ResolveProgram(const std::string& program) {
  if (program.find('/') == std::string::npos) {
    const std::string beside = ExecutableFolder() + program;
    return IsExecutableFile(beside) ? beside : program;
  }
  if (program[0] == '/') return program;
  char folder[PATH_MAX];
  if (getcwd(folder, sizeof(folder)) == nullptr) return program;
  return std::string(folder) + "/" + program;
}

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

pid_t Spawn(const std::vector<std::string>& arguments, const std::string& workingFolder,
            bool ownGroup) {
  const std::string program = ResolveProgram(arguments[0]);
  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  if (!workingFolder.empty()) {
    posix_spawn_file_actions_addchdir_np(&actions, workingFolder.c_str());
  }

  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  const short signalFlags = ResetChildSignals(attributes);
  posix_spawnattr_setpgroup(&attributes, 0);
  posix_spawnattr_setflags(&attributes, signalFlags | (ownGroup ? POSIX_SPAWN_SETPGROUP : 0));

  pid_t child = 0;
  const int result =
      posix_spawnp(&child, program.c_str(), &actions, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  return result == 0 ? child : 0;
}

// A pidfd becomes readable when its process has ended.
bool PidfdEnded(int pidfd, int timeoutMilliseconds) {
  pollfd ended{pidfd, POLLIN, 0};
  int result;
  do {
    result = poll(&ended, 1, timeoutMilliseconds);
  } while (result < 0 && errno == EINTR);
  return result != 0;
}

}  // namespace

std::vector<std::string> SplitWindowsCommandLine(const std::string& commandLine) {
  std::vector<std::string> arguments;
  size_t at = 0;
  const size_t end = commandLine.size();
  while (at < end && IsBlank(commandLine[at])) ++at;
  if (at == end) return arguments;

  // The program name: quotes group, backslashes are plain (it is a path).
  std::string program;
  bool quoted = false;
  for (; at < end && (quoted || !IsBlank(commandLine[at])); ++at) {
    if (commandLine[at] == '"') {
      quoted = !quoted;
    } else {
      program += commandLine[at];
    }
  }
  arguments.push_back(program);

  // The arguments, as the C runtime splits them.
  while (true) {
    while (at < end && IsBlank(commandLine[at])) ++at;
    if (at == end) break;
    std::string argument;
    quoted = false;
    while (at < end && (quoted || !IsBlank(commandLine[at]))) {
      size_t backslashes = 0;
      while (at < end && commandLine[at] == '\\') {
        ++backslashes;
        ++at;
      }
      if (at < end && commandLine[at] == '"') {
        argument.append(backslashes / 2, '\\');
        if (backslashes % 2 == 1) {
          argument += '"';
        } else if (quoted && at + 1 < end && commandLine[at + 1] == '"') {
          argument += '"';
          ++at;
        } else {
          quoted = !quoted;
        }
        ++at;
      } else {
        argument.append(backslashes, '\\');
        if (at < end && (quoted || !IsBlank(commandLine[at]))) argument += commandLine[at++];
      }
    }
    arguments.push_back(argument);
  }
  return arguments;
}

Process Process::StartHidden(const std::string& commandLine, const std::string& workingFolder,
                             ProcessScope scope) {
  CollectForgottenChildren();
  Process process;
  const std::vector<std::string> arguments = SplitWindowsCommandLine(commandLine);
  if (arguments.empty() || arguments[0].empty()) return process;
  process.group = scope != ProcessScope::Child;
  process.detached = scope == ProcessScope::DetachedTree;
  process.pid = Spawn(arguments, workingFolder, process.group);
  if (process.pid <= 0) process.group = process.detached = false;
  return process;
}

Process Process::Open(uint32_t id) {
  Process process;
  if (id == 0 || id > static_cast<uint32_t>(INT_MAX)) return process;
  const long pidfd = syscall(SYS_pidfd_open, static_cast<pid_t>(id), 0);
  if (pidfd < 0) return process;
  process.pidfd = static_cast<int>(pidfd);
  process.pid = static_cast<int>(id);
  return process;
}

bool Process::IsValid() const {
  return pid > 0;
}

bool Process::Reap() {
  if (pid <= 0) return false;
  if (reaped) return true;
  if (pidfd >= 0) {
    // Not our child: its status is its parent's to collect.
    reaped = PidfdEnded(pidfd, 0);
    return reaped;
  }
  // A tree's leader is left a zombie until Close: while it is one, its id names our group and
  // no other.
  siginfo_t info{};
  int result;
  do {
    result =
        waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | (group ? WNOWAIT : 0));
  } while (result < 0 && errno == EINTR);
  if (result == 0 && info.si_pid == 0) return false;
  reaped = true;
  if (result < 0) {
    // Collected by someone else (SIGCHLD ignored by the host, say): ended, code unknown, and
    // its id may name someone else's group by now.
    exitKnown = terminated;
    group = false;
  } else if (info.si_code == CLD_EXITED) {
    exitCode = static_cast<uint32_t>(info.si_status);
    exitKnown = true;
  } else {
    // Killed by a signal: the code Terminate chose, else the shell's 128 + signal.
    if (!terminated) exitCode = 128u + static_cast<uint32_t>(info.si_status);
    exitKnown = true;
  }
  return true;
}

bool Process::IsRunning() {
  return pid > 0 && !Reap();
}

bool Process::WaitForExit(uint32_t timeoutMilliseconds) {
  if (pid <= 0) return false;
  if (pidfd >= 0) {
    const int timeout = timeoutMilliseconds > static_cast<uint32_t>(INT_MAX)
                            ? -1
                            : static_cast<int>(timeoutMilliseconds);
    return reaped = reaped || PidfdEnded(pidfd, timeout);
  }
  const bool forever = timeoutMilliseconds == UINT32_MAX;
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMilliseconds);
  long pauseNanoseconds = 250000;
  while (!Reap()) {
    if (!forever && std::chrono::steady_clock::now() >= deadline) return false;
    timespec pause{0, pauseNanoseconds};
    nanosleep(&pause, nullptr);
    pauseNanoseconds = std::min(pauseNanoseconds * 2, 10000000L);
  }
  return true;
}

bool Process::Terminate(uint32_t code) {
  if (pid <= 0) return false;
  const bool ended = Reap();
  if (pidfd >= 0) {
    // The pidfd names this very process, never one that took over its id.
    if (ended || syscall(SYS_pidfd_send_signal, pidfd, SIGKILL, nullptr, 0) != 0) return false;
    WaitForExit(kTerminateReapMilliseconds);
    return true;
  }
  // A tree's group is killed even when its leader has ended: the rest must not outlive it.
  const bool killed = group ? kill(-pid, SIGKILL) == 0 : !ended && kill(pid, SIGKILL) == 0;
  if (ended || !killed) return false;
  terminated = true;
  exitCode = code;
  WaitForExit(kTerminateReapMilliseconds);
  return true;
}

std::optional<uint32_t> Process::ExitCode() {
  if (!Reap() || !exitKnown) return std::nullopt;
  return exitCode;
}

uint32_t Process::Id() const {
  return pid > 0 ? static_cast<uint32_t>(pid) : 0;
}

std::optional<uint64_t> Process::StartTime() {
  if (pid <= 0 || Reap()) return std::nullopt;
  // Field 22 of /proc/<pid>/stat, counted after the name's ")" (field 2), which may hold
  // blanks of its own.
  std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
  const std::string stat((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  const size_t close = stat.rfind(')');
  if (close == std::string::npos) return std::nullopt;
  std::istringstream fields(stat.substr(close + 1));
  std::string field;
  for (int index = 3; index <= 22 && fields >> field; ++index) {
    if (index == 22) {
      // Read while the process still ran: the number was its own, not a later one's.
      if (Reap()) return std::nullopt;
      return std::strtoull(field.c_str(), nullptr, 10);
    }
  }
  return std::nullopt;
}

void Process::Close() {
  if (pidfd >= 0) {
    close(pidfd);
  } else if (pid > 0) {
    const bool ended = Reap();
    if (group && !detached) kill(-pid, SIGKILL);
    if (!ended) {
      Forget(pid);
    } else if (group) {
      waitpid(pid, nullptr, WNOHANG);  // the zombie held for the group's sake
    }
  }
  pid = 0;
  pidfd = -1;
  group = false;
  detached = false;
  reaped = false;
  terminated = false;
  exitKnown = false;
  exitCode = 0;
  CollectForgottenChildren();
}

uint32_t CurrentProcessId() {
  return static_cast<uint32_t>(getpid());
}

}  // namespace platform
