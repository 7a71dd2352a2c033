// Crash report on Windows: the unhandled-exception filter (access violations and the like)
// and the C runtime's abort signal, which every module of the process shares.
#include <windows.h>

#include <csignal>
#include <cstdio>
#include <cstring>

#include "host/CrashReport.h"

namespace host {
namespace {

void WriteError(const char* text) {
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_ERROR_HANDLE), text, static_cast<DWORD>(std::strlen(text)), &written,
            nullptr);
}

[[noreturn]] void ReportCrash(const char* what) {
  WriteCrashReport(WriteError, what);
  TerminateProcess(GetCurrentProcess(), kExitCrashed);
  ExitProcess(kExitCrashed);
}

LONG WINAPI ReportException(EXCEPTION_POINTERS* exception) {
  char what[32];
  std::snprintf(what, sizeof(what), "exception 0x%08lX",
                static_cast<unsigned long>(exception->ExceptionRecord->ExceptionCode));
  ReportCrash(what);
}

void ReportAbort(int) {
  ReportCrash("abort");
}

}  // namespace

void InstallCrashReport() {
  SetUnhandledExceptionFilter(ReportException);
  std::signal(SIGABRT, ReportAbort);
}

}  // namespace host
