// Command-line arguments on Linux: argv is already UTF-8.
#include "host/Arguments.h"

namespace host {

std::vector<std::string> Utf8Arguments(int argc, char** argv) {
  std::vector<std::string> arguments;
  for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
  return arguments;
}

}  // namespace host
