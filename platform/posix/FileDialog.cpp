// The open-file dialog on posix: zenity's file selection when zenity is on the search path,
// started directly (no shell) with its answer read from its standard output; closed by
// ending zenity.
#include "platform/FileDialog.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <mutex>
#include <string>
#include <vector>

#include "platform/posix/SearchPath.h"

extern char** environ;

namespace platform {

namespace {

// The zenity that is showing the dialog. It is reaped only after `child` is cleared, so a pid
// found here always names that zenity, never a process that reused its number.
std::mutex dialogMutex;
pid_t child = 0;
bool closeRequested = false;

std::vector<std::string> ZenityArguments(const std::string& zenity,
                                         const OpenFileRequest& request) {
  std::vector<std::string> arguments{zenity, "--file-selection", "--title=" + request.title};
  for (const FileTypeFilter& filter : request.filters) {
    arguments.push_back("--file-filter=" + filter.label + " | " + filter.pattern);
  }
  return arguments;
}

// Runs the program with stdin and stderr on /dev/null; its standard output, and whether it
// exited with code 0.
bool RunForOutput(const std::vector<std::string>& arguments, std::string& output) {
  int pipeEnds[2];
  if (pipe2(pipeEnds, O_CLOEXEC) != 0) {
    return false;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);

  std::vector<char*> argv;
  for (const std::string& argument : arguments) {
    argv.push_back(const_cast<char*>(argument.c_str()));
  }
  argv.push_back(nullptr);

  pid_t zenity = 0;
  int spawnError = ECANCELED;
  {
    std::lock_guard<std::mutex> lock(dialogMutex);
    if (!closeRequested) {
      spawnError =
          posix_spawn(&zenity, arguments[0].c_str(), &actions, nullptr, argv.data(), environ);
    }
    closeRequested = false;
    if (spawnError == 0) child = zenity;
  }
  posix_spawn_file_actions_destroy(&actions);
  close(pipeEnds[1]);
  if (spawnError != 0) {
    close(pipeEnds[0]);
    return false;
  }

  char buffer[4096];
  for (;;) {
    const ssize_t count = read(pipeEnds[0], buffer, sizeof buffer);
    if (count > 0) {
      output.append(buffer, static_cast<size_t>(count));
    } else if (count == 0 || errno != EINTR) {
      break;
    }
  }
  close(pipeEnds[0]);
  {
    std::lock_guard<std::mutex> lock(dialogMutex);
    child = 0;
  }

  int status = 0;
  while (waitpid(zenity, &status, 0) < 0) {
    if (errno != EINTR) {
      return false;
    }
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

void CloseOpenFileDialog() {
  std::lock_guard<std::mutex> lock(dialogMutex);
  if (child != 0) {
    kill(child, SIGTERM);
  } else {
    closeRequested = true;
  }
}

std::string ShowOpenFileDialog(const OpenFileRequest& request) {
  const std::string zenity = FindOnSearchPath("zenity");
  std::string output;
  const bool answered = !zenity.empty() && RunForOutput(ZenityArguments(zenity, request), output);
  {
    // A close meant for this dialog, which may never have been shown, ends with it.
    std::lock_guard<std::mutex> lock(dialogMutex);
    closeRequested = false;
  }
  if (!answered) {
    return "";
  }
  if (!output.empty() && output.back() == '\n') {
    output.pop_back();
  }
  return output;
}

}  // namespace platform
