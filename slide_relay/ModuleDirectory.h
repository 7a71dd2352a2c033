// The folder of the relay's executable, where its log and its library lie.
#pragma once

#include <string>

namespace relay {

// `executablePath` up to its last "\" or "/", without that separator; "." when the path is
// empty or names no folder.
std::string ModuleDirectoryOf(const std::string& executablePath);

// `directory` and `fileName` with one separator between them: "\" when the directory is
// written with backslashes, else "/".
std::string JoinPath(const std::string& directory, const std::string& fileName);

}  // namespace relay
