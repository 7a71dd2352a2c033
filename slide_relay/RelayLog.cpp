// The relay's log: one write per stamped line, so that lines of relays running side by side
// stay whole, and the console copy flushed at once for whoever reads the relay's output.
#include "slide_relay/RelayLog.h"

#include <cstdio>
#include <utility>

namespace relay {

std::string StampedLogLine(const platform::LocalTime& time, const std::string& message) {
  return "[" + std::to_string(time.hour) + ":" + std::to_string(time.minute) + ":" +
         std::to_string(time.second) + "] " + message + kLogLineBreak;
}

void WriteToStandardOutput(const std::string& message) {
  const std::string line = message + "\n";
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
}

RelayLog::RelayLog() : RelayLog(platform::LocalTimeNow, WriteToStandardOutput) {}

RelayLog::RelayLog(LocalClock clock, ConsoleWriter console)
    : clock(std::move(clock)), console(std::move(console)) {}

bool RelayLog::OpenFile(const std::string& path) {
  return file.Open(path);
}

void RelayLog::Line(const std::string& message) {
  if (file.IsOpen()) file.Write(StampedLogLine(clock(), message));
  console(message);
}

}  // namespace relay
