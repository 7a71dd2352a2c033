// The console stop on Windows: a console control handler for Ctrl+C, Ctrl+Break, close,
// logoff and shutdown; it runs on a thread the system starts. After close, logoff and shutdown
// the system ends the process as soon as the handler returns, so the handler first waits for
// the main routine's shutdown, for less than the 5 s the system grants.
#include "platform/ConsoleStop.h"

#include <windows.h>

#include <atomic>

namespace platform {
namespace {

constexpr DWORD kShutdownWaitMilliseconds = 4000;

std::atomic<ConsoleStopCallback> stopCallback{nullptr};
// Set by ConsoleStopFinished; manual reset, made before the handler is installed.
HANDLE shutdownFinished = nullptr;

BOOL WINAPI OnConsoleControl(DWORD controlType) {
  switch (controlType) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT: {
      const ConsoleStopCallback callback = stopCallback.load();
      if (callback != nullptr) callback();
      const bool endsOnReturn = controlType != CTRL_C_EVENT && controlType != CTRL_BREAK_EVENT;
      if (endsOnReturn && shutdownFinished != nullptr) {
        WaitForSingleObject(shutdownFinished, kShutdownWaitMilliseconds);
      }
      return TRUE;
    }
    default:
      return FALSE;
  }
}

}  // namespace

bool InstallConsoleStopHandler(ConsoleStopCallback callback) {
  stopCallback.store(callback);
  static const bool installed = [] {
    shutdownFinished = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    return SetConsoleCtrlHandler(OnConsoleControl, TRUE) != 0;
  }();
  return installed;
}

void ConsoleStopFinished() {
  if (shutdownFinished != nullptr) SetEvent(shutdownFinished);
}

}  // namespace platform
