// What every mode of the test controller shares: the command line the plug-in gave, the
// three slide show events opened by name, the record file of the test, and the exit codes.
#pragma once

#include <chrono>
#include <cstdlib>
#include <string>
#include <utility>

#include "platform/Files.h"
#include "platform/NamedEvent.h"

namespace test_controller {

// Every mode gives up after this long, so that a failed test leaves nothing running.
constexpr auto kLifetime = std::chrono::minutes(2);

constexpr int kExitStopped = 0;
constexpr int kExitUnusable = 2;  // bad command line, events or library missing
constexpr int kExitLifetimeOver = 3;
constexpr int kExitRelayFailed = 4;  // the relay did not start or ended before the stop

struct Arguments {
  std::string script;
  std::string senderName;
  std::string stopEventName;
  std::string nextEventName;
  std::string previousEventName;
  std::string hostProcessId;
  std::string logFolder;
};

struct ShowEvents {
  platform::NamedEvent stop;
  platform::NamedEvent next;
  platform::NamedEvent previous;
};

inline std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

// One line per start, slide change and end, for the test that started the controller.
class Record {
 public:
  explicit Record(std::string path) : path(std::move(path)) {}
  void Line(const std::string& text) const {
    if (!path.empty()) platform::AppendToFile(path, text + "\n");
  }

 private:
  std::string path;
};

}  // namespace test_controller
