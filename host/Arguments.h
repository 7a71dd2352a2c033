// The command line's arguments as UTF-8, without the program name.
#pragma once

#include <string>
#include <vector>

namespace host {

// On Windows the arguments are read again in UTF-16, since argv holds the ANSI code page.
std::vector<std::string> Utf8Arguments(int argc, char** argv);

}  // namespace host
