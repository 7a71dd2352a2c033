// Child processes on Windows: CreateProcessW without a window, shown hidden, in the given
// folder, inheriting no handles; only the process handle is kept. A tree is started suspended
// and put into a job object that kills its processes when it is closed, before it can start
// any process of its own.
#include "platform/Process.h"

#include <windows.h>

#include <vector>

#include "platform/win32/WideString.h"

namespace platform {
namespace {

HANDLE CreateKillOnCloseJob() {
  HANDLE job = CreateJobObjectW(nullptr, nullptr);
  if (job == nullptr) return nullptr;
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  if (!SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof(limits))) {
    CloseHandle(job);
    return nullptr;
  }
  return job;
}

}  // namespace

Process Process::StartHidden(const std::string& commandLine, const std::string& workingFolder,
                             ProcessScope scope) {
  Process process;
  if (commandLine.find_first_not_of(" \t") == std::string::npos) return process;
  // CreateProcessW may write into the command line, so it gets its own copy.
  const std::wstring wideCommand = WideFromUtf8(commandLine);
  std::vector<wchar_t> writableCommand(wideCommand.begin(), wideCommand.end());
  writableCommand.push_back(L'\0');
  const std::wstring wideFolder = WideFromUtf8(workingFolder);

  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = SW_HIDE;
  // A job that cannot be made or joined costs the tree's clean end, not the start.
  HANDLE job = scope == ProcessScope::Tree ? CreateKillOnCloseJob() : nullptr;
  PROCESS_INFORMATION started{};
  if (!CreateProcessW(nullptr, writableCommand.data(), nullptr, nullptr, FALSE,
                      CREATE_NO_WINDOW | (job != nullptr ? CREATE_SUSPENDED : 0), nullptr,
                      wideFolder.empty() ? nullptr : wideFolder.c_str(), &startup, &started)) {
    if (job != nullptr) CloseHandle(job);
    return process;
  }
  if (job != nullptr) {
    if (!AssignProcessToJobObject(job, started.hProcess)) {
      CloseHandle(job);
      job = nullptr;
    }
    ResumeThread(started.hThread);
  }
  CloseHandle(started.hThread);
  process.handle = started.hProcess;
  process.job = job;
  return process;
}

bool Process::IsValid() const {
  return handle != nullptr;
}

bool Process::IsRunning() {
  return handle != nullptr && WaitForSingleObject(handle, 0) == WAIT_TIMEOUT;
}

bool Process::WaitForExit(uint32_t timeoutMilliseconds) {
  return handle != nullptr && WaitForSingleObject(handle, timeoutMilliseconds) == WAIT_OBJECT_0;
}

bool Process::Terminate(uint32_t code) {
  if (handle == nullptr) return false;
  return job != nullptr ? TerminateJobObject(job, code) : TerminateProcess(handle, code);
}

std::optional<uint32_t> Process::ExitCode() {
  DWORD code = 0;
  if (handle == nullptr || WaitForSingleObject(handle, 0) != WAIT_OBJECT_0 ||
      !GetExitCodeProcess(handle, &code)) {
    return std::nullopt;
  }
  return code;
}

uint32_t Process::Id() const {
  return handle != nullptr ? GetProcessId(handle) : 0;
}

void Process::Close() {
  if (handle != nullptr) CloseHandle(handle);
  handle = nullptr;
  // The job's last handle: what still runs in it is killed.
  if (job != nullptr) CloseHandle(job);
  job = nullptr;
}

uint32_t CurrentProcessId() {
  return GetCurrentProcessId();
}

}  // namespace platform
