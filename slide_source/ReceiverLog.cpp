// Receiver log lines: local-time stamp, message bytes unchanged, CR LF.
#include "slide_source/ReceiverLog.h"

#include <cstdio>

#include "platform/Files.h"

std::string ReceiverLogStamp(const platform::LocalTime& time) {
  char stamp[64];
  std::snprintf(stamp, sizeof stamp, "[%04u-%02u-%02u %02u:%02u:%02u.%03u] ", time.year, time.month,
                time.day, time.hour, time.minute, time.second, time.millisecond);
  return stamp;
}

void WriteReceiverLog(const std::string& folder, const std::string& message) {
  if (folder.empty()) return;
  const std::string line = ReceiverLogStamp(platform::LocalTimeNow()) + message + "\r\n";
  platform::AppendToFile(folder + kReceiverLogName, line);
}
