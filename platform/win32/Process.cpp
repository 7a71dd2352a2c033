// Child processes on Windows: CreateProcessW without a console window, in the given folder,
// inheriting no handles; only the process handle is kept. The child's first window shows as
// the child asks (no forced SW_HIDE: that would hide its first dialog or error box). A first
// word that is a full path is also the application name, so that no folder is searched. A tree is
// started suspended and put into a job object that kills its processes when it is closed, before it
// can start any process of its own; a detached tree's job has no kill-on-close, so that the
// tree outlives its caller.
#include "platform/Process.h"

#include <windows.h>

#include <vector>

#include "platform/win32/WideString.h"

namespace platform {
namespace {

// A detached tree's job has no limits: closing its last handle, which the caller's end does,
// leaves its processes running.
HANDLE CreateTreeJob(bool killOnClose) {
  HANDLE job = CreateJobObjectW(nullptr, nullptr);
  if (job == nullptr || !killOnClose) return job;
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  if (!SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof(limits))) {
    CloseHandle(job);
    return nullptr;
  }
  return job;
}

// The first word of a command line as CreateProcessW reads it: up to the closing quote, or to
// the first blank.
std::wstring FirstWord(const std::wstring& commandLine) {
  const size_t start = commandLine.find_first_not_of(L" \t");
  if (start == std::wstring::npos) return std::wstring();
  if (commandLine[start] == L'"') {
    const size_t end = commandLine.find(L'"', start + 1);
    return end == std::wstring::npos ? std::wstring()
                                     : commandLine.substr(start + 1, end - start - 1);
  }
  const size_t end = commandLine.find_first_of(L" \t", start);
  return commandLine.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start);
}

// "C:\..." or "\\server\...": a path that no search may replace.
bool IsFullPath(const std::wstring& path) {
  const bool drive = path.size() >= 3 && path[1] == L':' && (path[2] == L'\\' || path[2] == L'/');
  const bool share = path.size() >= 2 && path[0] == L'\\' && path[1] == L'\\';
  return drive || share;
}

}  // namespace

std::string SystemProgramFile(const std::string& pathInSystemFolder) {
  wchar_t folder[MAX_PATH];
  const UINT length = GetSystemDirectoryW(folder, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return std::string();
  return Utf8FromWide(folder, length) + "\\" + pathInSystemFolder;
}

Process Process::StartHidden(const std::string& commandLine, const std::string& workingFolder,
                             ProcessScope scope) {
  Process process;
  if (commandLine.find_first_not_of(" \t") == std::string::npos) return process;
  // CreateProcessW may write into the command line, so it gets its own copy.
  const std::wstring wideCommand = WideFromUtf8(commandLine);
  std::vector<wchar_t> writableCommand(wideCommand.begin(), wideCommand.end());
  writableCommand.push_back(L'\0');
  const std::wstring wideFolder = WideFromUtf8(workingFolder);

  const std::wstring program = FirstWord(wideCommand);
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  // A job that cannot be made or joined costs the tree's clean end, not the start.
  HANDLE job = scope == ProcessScope::Child ? nullptr : CreateTreeJob(scope == ProcessScope::Tree);
  PROCESS_INFORMATION started{};
  if (!CreateProcessW(IsFullPath(program) ? program.c_str() : nullptr, writableCommand.data(),
                      nullptr, nullptr, FALSE,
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

Process Process::Open(uint32_t id) {
  Process process;
  process.handle =
      OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, id);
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

std::optional<uint64_t> Process::StartTime() {
  FILETIME creation{}, exit{}, kernel{}, user{};
  if (handle == nullptr || !GetProcessTimes(handle, &creation, &exit, &kernel, &user)) {
    return std::nullopt;
  }
  return (static_cast<uint64_t>(creation.dwHighDateTime) << 32) | creation.dwLowDateTime;
}

void Process::Close() {
  if (handle != nullptr) CloseHandle(handle);
  handle = nullptr;
  // The job's last handle: what still runs in a tree's job is killed, a detached tree's runs on.
  if (job != nullptr) CloseHandle(job);
  job = nullptr;
}

uint32_t CurrentProcessId() {
  return GetCurrentProcessId();
}

}  // namespace platform
