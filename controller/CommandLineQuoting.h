// One argument for a command line that is split with the Windows rules (what the platform's
// process start reads back): in quotes, with the backslashes before a quote doubled and each
// quote escaped.
#pragma once

#include <string>

namespace controller {

inline std::string QuotedArgument(const std::string& value) {
  std::string quoted = "\"";
  size_t backslashes = 0;
  for (const char c : value) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    quoted.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
    backslashes = 0;
    quoted += c;
  }
  quoted.append(backslashes * 2, '\\');
  return quoted + "\"";
}

}  // namespace controller
