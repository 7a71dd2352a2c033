// Test support: runs a helper program built beside the test executables and waits for it.
#pragma once

#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <spawn.h>
#include <sys/wait.h>

#include <cstring>

extern char** environ;
#endif

namespace desktop_helpers {

#ifdef _WIN32

inline std::wstring TestFolder() {
  std::wstring path(32768, L'\0');
  const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
  path.resize(length);
  return path.substr(0, path.find_last_of(L"\\/") + 1);
}

// Arguments are plain words (hex, digits); only the program path is quoted.
inline int RunHelper(const std::string& program, const std::vector<std::string>& arguments) {
  const std::wstring file = TestFolder() + std::wstring(program.begin(), program.end()) + L".exe";
  std::wstring commandLine = L"\"" + file + L"\"";
  for (const std::string& argument : arguments) {
    commandLine += L" " + std::wstring(argument.begin(), argument.end());
  }
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(file.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                      nullptr, &startup, &process)) {
    return -1;
  }
  CloseHandle(process.hThread);
  DWORD exitCode = static_cast<DWORD>(-1);
  if (WaitForSingleObject(process.hProcess, 60000) == WAIT_OBJECT_0) {
    GetExitCodeProcess(process.hProcess, &exitCode);
  } else {
    TerminateProcess(process.hProcess, 1);
  }
  CloseHandle(process.hProcess);
  return static_cast<int>(exitCode);
}

#else

inline std::string HelperPath(const std::string& program) {
  return std::string(TEST_OUTPUT_DIR) + "/" + program;
}

// `withoutDisplay` starts the helper with $DISPLAY removed from its environment.
inline int RunHelper(const std::string& program, const std::vector<std::string>& arguments,
                     bool withoutDisplay = false) {
  const std::string file = HelperPath(program);
  std::vector<char*> argv{const_cast<char*>(file.c_str())};
  for (const std::string& argument : arguments) {
    argv.push_back(const_cast<char*>(argument.c_str()));
  }
  argv.push_back(nullptr);
  std::vector<char*> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    if (!withoutDisplay || std::strncmp(*entry, "DISPLAY=", 8) != 0) {
      environment.push_back(*entry);
    }
  }
  environment.push_back(nullptr);
  pid_t child = 0;
  if (posix_spawn(&child, file.c_str(), nullptr, nullptr, argv.data(), environment.data()) != 0) {
    return -1;
  }
  int status = 0;
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) {
    return -1;
  }
  return WEXITSTATUS(status);
}

#endif

}  // namespace desktop_helpers
