// posix passes the arguments as bytes; they are taken as UTF-8 unchanged.
#include "slide_relay/ProgramArguments.h"

namespace relay {

std::vector<std::string> ProgramArguments(int argc, char** argv) {
  return std::vector<std::string>(argv, argv + argc);
}

}  // namespace relay
