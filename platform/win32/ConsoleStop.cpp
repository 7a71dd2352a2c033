// The console stop on Windows: a console control handler for Ctrl+C, Ctrl+Break, close,
// logoff and shutdown; it runs on a thread the system starts.
#include "platform/ConsoleStop.h"

#include <windows.h>

#include <atomic>

namespace platform {
namespace {

std::atomic<ConsoleStopCallback> stopCallback{nullptr};

BOOL WINAPI OnConsoleControl(DWORD controlType) {
  switch (controlType) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT: {
      const ConsoleStopCallback callback = stopCallback.load();
      if (callback != nullptr) callback();
      return TRUE;
    }
    default:
      return FALSE;
  }
}

}  // namespace

bool InstallConsoleStopHandler(ConsoleStopCallback callback) {
  stopCallback.store(callback);
  static const bool installed = SetConsoleCtrlHandler(OnConsoleControl, TRUE) != 0;
  return installed;
}

}  // namespace platform
