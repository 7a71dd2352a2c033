// The program's arguments in UTF-8, argument 0 being the program.
// win32: the UTF-16 command line, split by the system and converted; posix: argv as given.
#pragma once

#include <string>
#include <vector>

namespace relay {

std::vector<std::string> ProgramArguments(int argc, char** argv);

}  // namespace relay
