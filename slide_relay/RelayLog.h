// The relay's one way to report: each message goes, stamped with the local hour:minute:second,
// to "SlideRelay.log" when that file is open, and bare to the console.
#pragma once

#include <functional>
#include <string>

#include "platform/Files.h"
#include "platform/Time.h"

namespace relay {

// The log file's line break: what a text-mode stream writes on each system.
#ifdef _WIN32
inline constexpr char kLogLineBreak[] = "\r\n";
#else
inline constexpr char kLogLineBreak[] = "\n";
#endif

// "[" hour ":" minute ":" second "] " message and a line break, the numbers in plain decimal
// without leading zeros (09:05:03 gives "[9:5:3] ").
std::string StampedLogLine(const platform::LocalTime& time, const std::string& message);

// Writes the message and a line break to standard output and flushes it.
void WriteToStandardOutput(const std::string& message);

class RelayLog {
 public:
  using LocalClock = std::function<platform::LocalTime()>;
  using ConsoleWriter = std::function<void(const std::string&)>;

  // The local clock and standard output.
  RelayLog();
  RelayLog(LocalClock clock, ConsoleWriter console);
  RelayLog(const RelayLog&) = delete;
  RelayLog& operator=(const RelayLog&) = delete;

  // Opens the file for appending (created if missing, never truncated, shared with other
  // readers and writers). On failure lines reach the console only.
  bool OpenFile(const std::string& path);

  void Line(const std::string& message);

 private:
  LocalClock clock;
  ConsoleWriter console;
  platform::AppendStream file;
};

}  // namespace relay
