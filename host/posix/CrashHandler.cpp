// Crash report on Linux: handlers for the fatal signals, on their own stack so that a plug-in
// that overflowed its stack is still reported.
#include <signal.h>
#include <string.h>
#include <unistd.h>

#include "host/CrashReport.h"

namespace host {
namespace {

void WriteError(const char* text) {
  const ssize_t ignored = write(STDERR_FILENO, text, strlen(text));
  (void)ignored;
}

const char* SignalName(int signalNumber) {
  switch (signalNumber) {
    case SIGSEGV:
      return "SIGSEGV";
    case SIGBUS:
      return "SIGBUS";
    case SIGILL:
      return "SIGILL";
    case SIGFPE:
      return "SIGFPE";
    case SIGABRT:
      return "SIGABRT";
  }
  return "signal";
}

constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};

void ReportCrash(int signalNumber) {
  WriteCrashReport(WriteError, SignalName(signalNumber));
  _exit(kExitCrashed);
}

}  // namespace

void InstallCrashReport() {
  static char alternateStack[64 * 1024];
  stack_t stack{};
  stack.ss_sp = alternateStack;
  stack.ss_size = sizeof(alternateStack);
  sigaltstack(&stack, nullptr);

  struct sigaction action {};
  action.sa_handler = ReportCrash;
  action.sa_flags = SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  for (int signalNumber : kFatalSignals) {
    sigaction(signalNumber, &action, nullptr);
  }
}

}  // namespace host
