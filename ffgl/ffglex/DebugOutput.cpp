// Debugger output: OutputDebugStringA on Windows, stderr elsewhere; then standard output.
#include "DebugOutput.h"

#include <cstdio>

#ifdef _WIN32
#include <windows.h>
#endif

namespace ffglex {

void ReportToDebugger(const char* line) {
#ifdef _WIN32
  OutputDebugStringA(line);
  OutputDebugStringA("\n");
#else
  std::fputs(line, stderr);
  std::fputs("\n", stderr);
#endif
  std::fputs(line, stdout);
  std::fputs("\n", stdout);
  std::fflush(stdout);
}

}  // namespace ffglex
