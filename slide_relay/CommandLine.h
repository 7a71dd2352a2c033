// The relay's command line: "--hwnd" with the window handle (required), "--sender" with the
// sender name, "--log-folder" with the folder of its log and "--parent-pid" with the process
// whose end stops it (optional), or "--version" alone. The guard's command line
// (slide_relay/ControllerGuard.h) has options of its own. Arguments are UTF-8; argument 0 is
// the program.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace relay {

constexpr char kDefaultSenderName[] = "Pagora - PowerPoint Live";
// The longest sender name the frame-sharing library registers, in bytes; it refuses every
// frame of a sender with a longer name.
constexpr size_t kMaxSenderNameBytes = 255;

// "SlideRelay " and the tree's version: what "--version" prints and the log's first line.
std::string VersionText();

// True when "--version" (any case) is the only argument. Anywhere else it is ignored like any
// other unknown argument, so a relay started to publish is never turned away by it.
bool AsksForVersion(const std::vector<std::string>& arguments);

// The number in `text` in automatic base: "0x" or "0X" hexadecimal, a leading "0" octal,
// otherwise decimal. Reading stops at the first character that is not a digit of the base;
// no digits give 0; values beyond 64 bits give UINT64_MAX.
uint64_t ParseHandleValue(const std::string& text);

// The value after the first "--hwnd" (any case) when it is not 0 and names an existing
// window; later "--hwnd" options are not looked at.
std::optional<uint64_t> FindWindowHandle(const std::vector<std::string>& arguments,
                                         const std::function<bool(uint64_t)>& windowExists);

// The value after the first "--sender" (any case); the default name when there is none or it
// is empty.
std::string FindSenderName(const std::vector<std::string>& arguments);

// The value after the first candidate equal to `name` (lower case; compared without regard to
// case); nothing when there is none.
std::optional<std::string> FindOption(const std::vector<std::string>& arguments, const char* name);

// The value of `name` read as a decimal number: nothing when the option is missing, or its
// value is empty, not all digits or beyond 64 bits.
std::optional<uint64_t> FindNumber(const std::vector<std::string>& arguments, const char* name);

// As FindNumber, and nothing beyond 32 bits.
std::optional<uint32_t> FindDecimal(const std::vector<std::string>& arguments, const char* name);

// As FindDecimal, and nothing for 0, which names no process.
std::optional<uint32_t> FindProcessId(const std::vector<std::string>& arguments, const char* name);

// The path of the log: `fileName` in the folder of "--log-folder", "" (no file) when that is
// given empty, else `moduleDirectory` joined with `fileName`.
std::string LogFilePath(const std::vector<std::string>& arguments,
                        const std::string& moduleDirectory, const std::string& fileName);

}  // namespace relay
