// The console's stop request: Ctrl+C, Ctrl+Break, close (win32 SetConsoleCtrlHandler);
// SIGINT and SIGTERM (posix). The callback runs on a system thread or in a signal handler,
// so it must only touch lock-free atomics.
#pragma once

namespace platform {

using ConsoleStopCallback = void (*)();

bool InstallConsoleStopHandler(ConsoleStopCallback callback);

}  // namespace platform
