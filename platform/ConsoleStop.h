// The console's stop request: Ctrl+C, Ctrl+Break, close (win32 SetConsoleCtrlHandler);
// SIGINT and SIGTERM (posix). The callback runs on a system thread or in a signal handler,
// so it must only touch lock-free atomics.
#pragma once

namespace platform {

using ConsoleStopCallback = void (*)();

bool InstallConsoleStopHandler(ConsoleStopCallback callback);

// Called once the main routine has shut down after a stop: a console close, logoff or
// shutdown (win32), which ends the process when the handler returns, is held until then.
void ConsoleStopFinished();

}  // namespace platform
