// Parsing of the ffgl-host command line; every mistake gets a message that names the option.
#include "host/CommandLine.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace host {

// The defaults named here repeat the initialisers of CommandLine (frames 1, frameIntervalMs 16),
// so change both together. The extern declaration in the header gives this const array the
// external linkage that main needs.
const char kUsage[] =
    "usage:\n"
    "  ffgl-host info <plugin> [--thumbnail out.png]\n"
    "  ffgl-host render <plugin> --size WxH [--set \"Name=value\"]...\n"
    "            [--at-frame K --set \"Name=value\"...]... [--frames N | --seconds T]\n"
    "            [--frame-interval-ms M] [--out out.png]\n"
    "--set applies before the first frame; after --at-frame K the following --set options\n"
    "apply once K frames have been processed. Defaults: --frames 1, --frame-interval-ms 16.\n";

namespace {

constexpr uint64_t kMaxSide = 16384;

// Digits only: strtoull alone would also take leading spaces and a sign, turning "-1" into a huge
// count. `value` is written only on success.
bool ParseUnsigned(const std::string& text, uint64_t limit, uint64_t* value) {
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return false;
  // strtoull sets errno on overflow but does not clear it. With a limit of UINT64_MAX this is the
  // only overflow check: 18446744073709551616 comes back as the maximum, with ERANGE.
  errno = 0;
  const unsigned long long parsed = std::strtoull(text.c_str(), nullptr, 10);
  if (errno != 0 || parsed > limit) return false;
  *value = parsed;
  return true;
}

// "1920x1080" splits at the first x. "1920x" and "1x2x3" fail because the second part is empty or
// not all digits.
bool ParseSize(const std::string& text, uint32_t* width, uint32_t* height) {
  const size_t cross = text.find('x');
  uint64_t w = 0;
  uint64_t h = 0;
  if (cross == std::string::npos || !ParseUnsigned(text.substr(0, cross), kMaxSide, &w) ||
      !ParseUnsigned(text.substr(cross + 1), kMaxSide, &h) || w == 0 || h == 0) {
    return false;
  }
  *width = static_cast<uint32_t>(w);
  *height = static_cast<uint32_t>(h);
  return true;
}

bool ParseSeconds(const std::string& text, double* seconds) {
  char* end = nullptr;
  const double parsed = std::strtod(text.c_str(), &end);
  // The end check refuses "2s"; isfinite refuses "nan", "inf" and an overflowing "1e999".
  if (text.empty() || *end != '\0' || !std::isfinite(parsed) || parsed <= 0) return false;
  *seconds = parsed;
  return true;
}

std::optional<CommandLine> Reject(std::string* error, const std::string& message) {
  *error = message;
  return std::nullopt;
}

}  // namespace

// Repeating an option replaces its earlier value, except --set, which adds an entry. Checks that
// span several options wait until the loop is over, so --frames may come after the --at-frame it
// limits.
std::optional<CommandLine> ParseCommandLine(const std::vector<std::string>& arguments,
                                            std::string* error) {
  if (arguments.size() < 2) return Reject(error, "a command and a plug-in path are needed");
  CommandLine line;
  if (arguments[0] == "info") {
    line.command = CommandLine::Command::Info;
  } else if (arguments[0] == "render") {
    line.command = CommandLine::Command::Render;
  } else {
    return Reject(error, "unknown command \"" + arguments[0] + "\"");
  }
  line.plugin = arguments[1];
  const bool render = line.command == CommandLine::Command::Render;

  bool framesGiven = false;
  // Carried forward until the next --at-frame: "--set A=1 --at-frame 10 --set B=2 --set C=3"
  // stores A with 0, and B and C with 10.
  uint64_t afterFrames = 0;
  for (size_t i = 2; i < arguments.size(); ++i) {
    const std::string& option = arguments[i];
    if (i + 1 >= arguments.size()) return Reject(error, option + " needs a value");
    const std::string& value = arguments[++i];
    if (option == "--thumbnail" && !render) {
      line.thumbnailPath = value;
    } else if (option == "--size" && render) {
      if (!ParseSize(value, &line.width, &line.height)) {
        return Reject(error, "--size needs WxH with both sides from 1 to 16384, not " + value);
      }
    } else if (option == "--set" && render) {
      // Only the first '=' splits: "Path=a=b" is the name Path with the value a=b. "Name=" gives
      // an empty value, and "=1" is refused.
      const size_t equals = value.find('=');
      if (equals == std::string::npos || equals == 0) {
        return Reject(error, "--set needs \"Name=value\", not " + value);
      }
      line.settings.push_back({afterFrames, value.substr(0, equals), value.substr(equals + 1)});
    } else if (option == "--at-frame" && render) {
      if (!ParseUnsigned(value, UINT64_MAX, &afterFrames)) {
        return Reject(error, "--at-frame needs a frame count, not " + value);
      }
    } else if (option == "--frames" && render) {
      if (!ParseUnsigned(value, UINT64_MAX, &line.frames) || line.frames == 0) {
        return Reject(error, "--frames needs a count of at least 1, not " + value);
      }
      // The default of 1 looks the same as a given "--frames 1", so the conflict with --seconds
      // needs this flag.
      framesGiven = true;
    } else if (option == "--seconds" && render) {
      double seconds = 0;
      if (!ParseSeconds(value, &seconds)) {
        return Reject(error, "--seconds needs a positive number, not " + value);
      }
      line.seconds = seconds;
    } else if (option == "--frame-interval-ms" && render) {
      uint64_t interval = 0;
      if (!ParseUnsigned(value, 60000, &interval)) {
        return Reject(error, "--frame-interval-ms needs 0 to 60000, not " + value);
      }
      line.frameIntervalMs = static_cast<uint32_t>(interval);
    } else if (option == "--out" && render) {
      line.outputPath = value;
    } else {
      return Reject(error, "unknown option " + option + " for " + arguments[0]);
    }
  }
  // ParseSize refuses 0, so a width of 0 means that --size was never given.
  if (render && line.width == 0) return Reject(error, "render needs --size WxH");
  if (framesGiven && line.seconds) return Reject(error, "give --frames or --seconds, not both");
  // Settings are applied before a frame, when 0 to frames - 1 have been processed. With --frames
  // 10, --at-frame 9 still acts on the tenth frame and 10 is refused. With --seconds the frame
  // count is not known in advance.
  if (!line.seconds) {
    for (const ParameterSetting& setting : line.settings) {
      if (setting.afterFrames >= line.frames) {
        return Reject(error, "--at-frame " + std::to_string(setting.afterFrames) +
                                 " never comes: only " + std::to_string(line.frames) +
                                 " frame(s) are rendered");
      }
    }
  }
  return line;
}

}  // namespace host
