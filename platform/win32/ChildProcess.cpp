// Helper programs on Windows: CreateProcessW with CREATE_NO_WINDOW (no console appears for the
// helper) and STARTUPINFOEX whose PROC_THREAD_ATTRIBUTE_HANDLE_LIST names the only handles it
// inherits. It starts suspended and runs only once it is in a job object that caps its memory
// (JOB_OBJECT_LIMIT_PROCESS_MEMORY) and kills it when the job's last handle closes
// (JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE), so it never outlives us.
#include "platform/ChildProcess.h"

#include <windows.h>

#include <cstdlib>
#include <utility>

#include "platform/win32/SystemMessage.h"
#include "platform/win32/WideString.h"

namespace platform {
namespace {

// The exit code TerminateJobObject gives a child we kill.
constexpr UINT kKilledExitCode = 0xDEAD;
// What abort() of the C runtime exits with.
constexpr DWORD kAbortExitCode = 3;

// One argument as the C runtime splits a command line back: quoted, with backslashes before a
// quote doubled.
std::wstring Quoted(const std::wstring& argument) {
  std::wstring quoted = L"\"";
  size_t backslashes = 0;
  for (wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    quoted.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    quoted += c;
  }
  quoted.append(backslashes * 2, L'\\');
  return quoted + L"\"";
}

HANDLE CreateLimitedJob(uint64_t memoryLimitBytes) {
  HANDLE job = CreateJobObjectW(nullptr, nullptr);
  if (job == nullptr) return nullptr;
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  if (memoryLimitBytes != 0) {
    limits.BasicLimitInformation.LimitFlags |= JOB_OBJECT_LIMIT_PROCESS_MEMORY;
    limits.ProcessMemoryLimit = static_cast<SIZE_T>(memoryLimitBytes);
  }
  if (!SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof(limits))) {
    CloseHandle(job);
    return nullptr;
  }
  return job;
}

// The attribute list that limits inheritance to `handles`; released with
// DeleteProcThreadAttributeList.
class HandleList {
 public:
  explicit HandleList(std::vector<HANDLE> inherited) : handles(std::move(inherited)) {
    SIZE_T bytes = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &bytes);
    storage.resize(bytes);
    list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage.data());
    if (!InitializeProcThreadAttributeList(list, 1, 0, &bytes)) {
      list = nullptr;
      return;
    }
    if (!handles.empty() &&
        !UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles.data(),
                                   handles.size() * sizeof(HANDLE), nullptr, nullptr)) {
      DeleteProcThreadAttributeList(list);
      list = nullptr;
    }
  }
  ~HandleList() {
    if (list != nullptr) DeleteProcThreadAttributeList(list);
  }
  HandleList(const HandleList&) = delete;
  HandleList& operator=(const HandleList&) = delete;
  LPPROC_THREAD_ATTRIBUTE_LIST Get() const { return list; }

 private:
  std::vector<HANDLE> handles;
  std::vector<char> storage;
  LPPROC_THREAD_ATTRIBUTE_LIST list = nullptr;
};

}  // namespace

ChildProcess::~ChildProcess() {
  Release();
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : process(std::exchange(other.process, nullptr)),
      job(std::exchange(other.job, nullptr)),
      killed(std::exchange(other.killed, false)) {}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
  if (this != &other) {
    Release();
    process = std::exchange(other.process, nullptr);
    job = std::exchange(other.job, nullptr);
    killed = std::exchange(other.killed, false);
  }
  return *this;
}

ChildProcess ChildProcess::Start(const std::string& program,
                                 const std::vector<std::string>& arguments,
                                 const std::vector<HandleForChild>& handles,
                                 uint64_t memoryLimitBytes, std::string* error) {
  ChildProcess child;
  const std::wstring wideProgram = WideFromUtf8(program);
  std::wstring commandLine = Quoted(wideProgram);
  for (const std::string& argument : arguments)
    commandLine += L" " + Quoted(WideFromUtf8(argument));
  std::vector<wchar_t> writableCommand(commandLine.begin(), commandLine.end());
  writableCommand.push_back(L'\0');
  const size_t slash = wideProgram.find_last_of(L"\\/");
  const std::wstring folder =
      slash == std::wstring::npos ? std::wstring() : wideProgram.substr(0, slash + 1);

  std::vector<HANDLE> inherited;
  for (const HandleForChild& handle : handles) {
    HANDLE value = reinterpret_cast<HANDLE>(handle.value);
    // Inheritable only for the moment of the start, and then only by this child.
    SetHandleInformation(value, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    inherited.push_back(value);
  }
  const HandleList list(inherited);
  HANDLE limited = CreateLimitedJob(memoryLimitBytes);
  PROCESS_INFORMATION started{};
  BOOL created = FALSE;
  DWORD failure = ERROR_SUCCESS;
  if (list.Get() == nullptr || limited == nullptr) {
    failure = GetLastError();
  } else {
    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof(startup);
    startup.lpAttributeList = list.Get();
    created =
        CreateProcessW(wideProgram.c_str(), writableCommand.data(), nullptr, nullptr,
                       inherited.empty() ? FALSE : TRUE,
                       CREATE_NO_WINDOW | CREATE_SUSPENDED | EXTENDED_STARTUPINFO_PRESENT, nullptr,
                       folder.empty() ? nullptr : folder.c_str(), &startup.StartupInfo, &started);
    if (!created) failure = GetLastError();
  }
  for (HANDLE value : inherited) SetHandleInformation(value, HANDLE_FLAG_INHERIT, 0);
  if (!created) {
    if (limited != nullptr) CloseHandle(limited);
    if (error != nullptr) *error = SystemMessage(failure);
    return child;
  }
  if (!AssignProcessToJobObject(limited, started.hProcess)) {
    failure = GetLastError();
    TerminateProcess(started.hProcess, kKilledExitCode);
    CloseHandle(started.hThread);
    CloseHandle(started.hProcess);
    CloseHandle(limited);
    if (error != nullptr) *error = SystemMessage(failure);
    return child;
  }
  ResumeThread(started.hThread);
  CloseHandle(started.hThread);
  child.process = started.hProcess;
  child.job = limited;
  return child;
}

bool ChildProcess::IsValid() const {
  return process != nullptr;
}

void ChildProcess::Kill() {
  if (job == nullptr) return;
  if (TerminateJobObject(job, kKilledExitCode)) killed = true;
}

ChildExit ChildProcess::Wait() {
  if (process == nullptr) return {};
  WaitForSingleObject(process, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(process, &code);
  if (killed && code == kKilledExitCode) return {ChildEnd::Killed, code};
  if (code == kAbortExitCode) return {ChildEnd::Aborted, code};
  // NTSTATUS errors (access violation, stack overflow, illegal instruction) end a crashed process.
  if ((code & 0xC0000000u) == 0xC0000000u) return {ChildEnd::Crashed, code};
  if (code == kKilledExitCode) return {ChildEnd::Killed, code};
  return {ChildEnd::Exited, code};
}

void ChildProcess::Abandon() {
  Release();
}

uint64_t ChildProcess::PeakMemory() const {
  if (job == nullptr) return 0;
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  if (!QueryInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof(limits),
                                 nullptr)) {
    return 0;
  }
  return limits.PeakProcessMemoryUsed;
}

void ChildProcess::Release() {
  // The job's last handle: the child is killed if it still runs.
  if (job != nullptr) CloseHandle(job);
  if (process != nullptr) CloseHandle(process);
  job = nullptr;
  process = nullptr;
  killed = false;
}

std::string HandleTextInChild(size_t, HandleForChild handle) {
  return std::to_string(static_cast<unsigned long long>(handle.value));
}

intptr_t HandleFromText(const std::string& text) {
  char* end = nullptr;
  const unsigned long long value = std::strtoull(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0' || value == 0) return -1;
  return static_cast<intptr_t>(value);
}

void EndWithParent() {}

uint64_t ChildMemoryLimit(uint64_t wanted) {
  return wanted;
}

}  // namespace platform
