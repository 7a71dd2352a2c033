#include "controller/linux/ControllerLog.h"

#include <cstdio>

#include "platform/Module.h"
#include "platform/Process.h"
#include "platform/Time.h"

namespace show_controller {

std::string ProgramFolder() {
  const std::string program = platform::ExecutableFile();
  const size_t separator = program.rfind('/');
  return separator == std::string::npos ? "" : program.substr(0, separator + 1);
}

void ControllerLog::OpenIn(const std::string& folder) {
  if (!folder.empty()) file.Open(folder + "Start-ShowController.log");
}

void ControllerLog::Line(const std::string& message) {
  const platform::LocalTime now = platform::LocalTimeNow();
  // Several controllers may write at once: each line names its process.
  char stamp[64];
  std::snprintf(stamp, sizeof stamp, "[%04u-%02u-%02u %02u:%02u:%02u.%03u] [%u] ", now.year,
                now.month, now.day, now.hour, now.minute, now.second, now.millisecond,
                platform::CurrentProcessId());
  if (file.IsOpen()) file.Write(stamp + message + "\n");
  std::printf("%s\n", message.c_str());
  std::fflush(stdout);
}

}  // namespace show_controller
