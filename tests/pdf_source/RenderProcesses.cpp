// The render processes of the calling process, as the system lists them.
#include "tests/pdf_source/RenderProcesses.h"

#if defined(_WIN32)
#include <windows.h>
// After windows.h, which it needs.
#include <tlhelp32.h>
#else
#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#endif

namespace pagora_test {

#if defined(_WIN32)
std::vector<uint32_t> RenderProcesses() {
  std::vector<uint32_t> found;
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return found;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof(entry);
  for (BOOL more = Process32FirstW(snapshot, &entry); more;
       more = Process32NextW(snapshot, &entry)) {
    if (entry.th32ParentProcessID == GetCurrentProcessId() &&
        std::wstring(entry.szExeFile) == L"PagoraRender.exe") {
      found.push_back(entry.th32ProcessID);
    }
  }
  CloseHandle(snapshot);
  return found;
}

bool KillProcess(uint32_t id) {
  HANDLE process = OpenProcess(PROCESS_TERMINATE, FALSE, id);
  if (process == nullptr) return false;
  const bool killed = TerminateProcess(process, 1) != 0;
  CloseHandle(process);
  return killed;
}
#else
std::vector<uint32_t> RenderProcesses() {
  std::vector<uint32_t> found;
  DIR* processes = opendir("/proc");
  if (processes == nullptr) return found;
  while (const dirent* entry = readdir(processes)) {
    const std::string id = entry->d_name;
    if (id.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat("/proc/" + id + "/stat");
    std::string line;
    std::getline(stat, line);
    // "pid (name) state ppid ...": the name may hold blanks, so it is read up to its last ")".
    const size_t close = line.rfind(')');
    if (close == std::string::npos || line.find("(PagoraRender.ex") == std::string::npos) continue;
    std::istringstream rest(line.substr(close + 1));
    std::string state;
    long parent = 0;
    rest >> state >> parent;
    if (parent == getpid() && state != "Z") found.push_back(static_cast<uint32_t>(std::stoul(id)));
  }
  closedir(processes);
  return found;
}

bool KillProcess(uint32_t id) {
  return kill(static_cast<pid_t>(id), SIGKILL) == 0;
}
#endif

}  // namespace pagora_test
