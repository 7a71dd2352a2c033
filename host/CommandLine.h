// The ffgl-host command line: which command, which plug-in and the options of each command.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace host {

// One --set, applied once `afterFrames` frames have been processed (0: before the first).
struct ParameterSetting {
  uint64_t afterFrames = 0;
  std::string name;
  std::string value;
};

struct CommandLine {
  enum class Command { Info, Render };
  Command command = Command::Info;
  std::string plugin;
  std::string thumbnailPath;  // info
  uint32_t width = 0;         // render
  uint32_t height = 0;
  std::vector<ParameterSetting> settings;
  uint64_t frames = 1;
  std::optional<double> seconds;
  uint32_t frameIntervalMs = 16;
  std::string outputPath;
};

extern const char kUsage[];

// Null with `error` set when the arguments (program name excluded) do not form a command.
std::optional<CommandLine> ParseCommandLine(const std::vector<std::string>& arguments,
                                            std::string* error);

}  // namespace host
