// Child processes on Windows: CreateProcessW without a window, shown hidden, in the given
// folder, inheriting no handles; only the process handle is kept.
#include "platform/Process.h"

#include <windows.h>

#include <vector>

#include "platform/win32/WideString.h"

namespace platform {

Process Process::StartHidden(const std::string& commandLine, const std::string& workingFolder) {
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
  PROCESS_INFORMATION started{};
  if (!CreateProcessW(nullptr, writableCommand.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW,
                      nullptr, wideFolder.empty() ? nullptr : wideFolder.c_str(), &startup,
                      &started)) {
    return process;
  }
  CloseHandle(started.hThread);
  process.handle = started.hProcess;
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
  return handle != nullptr && TerminateProcess(handle, code);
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
}

uint32_t CurrentProcessId() {
  return GetCurrentProcessId();
}

}  // namespace platform
