// Scanning of the relay's options: every position that has a value after it is a candidate,
// so options stand anywhere, in any order, among arguments that are ignored.
#include "slide_relay/CommandLine.h"

#include <cstddef>
#include <limits>

#include "project/Version.h"
#include "slide_relay/ModuleDirectory.h"

namespace relay {
namespace {

char LowerAscii(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualsIgnoringCase(const std::string& text, const char* name) {
  size_t i = 0;
  for (; i < text.size() && name[i] != '\0'; ++i) {
    if (LowerAscii(text[i]) != name[i]) return false;
  }
  return i == text.size() && name[i] == '\0';
}

// The argument after the first candidate equal to `name`; null when there is none.
const std::string* OptionValue(const std::vector<std::string>& arguments, const char* name) {
  for (size_t i = 1; i + 1 < arguments.size(); ++i) {
    if (EqualsIgnoringCase(arguments[i], name)) return &arguments[i + 1];
  }
  return nullptr;
}

int DigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string VersionText() {
  return std::string("SlideRelay ") + project::kVersion;
}

bool AsksForVersion(const std::vector<std::string>& arguments) {
  return arguments.size() == 2 && EqualsIgnoringCase(arguments[1], "--version");
}

uint64_t ParseHandleValue(const std::string& text) {
  uint64_t base = 10;
  size_t position = 0;
  if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    position = 2;
  } else if (!text.empty() && text[0] == '0') {
    base = 8;
    position = 1;
  }
  constexpr uint64_t kLargest = std::numeric_limits<uint64_t>::max();
  uint64_t value = 0;
  for (; position < text.size(); ++position) {
    const int digit = DigitValue(text[position]);
    if (digit < 0 || static_cast<uint64_t>(digit) >= base) break;
    if (value > (kLargest - static_cast<uint64_t>(digit)) / base) return kLargest;
    value = value * base + static_cast<uint64_t>(digit);
  }
  return value;
}

std::optional<uint64_t> FindWindowHandle(const std::vector<std::string>& arguments,
                                         const std::function<bool(uint64_t)>& windowExists) {
  const std::string* value = OptionValue(arguments, "--hwnd");
  if (value == nullptr) return std::nullopt;
  const uint64_t handle = ParseHandleValue(*value);
  if (handle == 0 || !windowExists(handle)) return std::nullopt;
  return handle;
}

std::string FindSenderName(const std::vector<std::string>& arguments) {
  const std::string* value = OptionValue(arguments, "--sender");
  if (value == nullptr || value->empty()) return kDefaultSenderName;
  return *value;
}

std::optional<std::string> FindOption(const std::vector<std::string>& arguments, const char* name) {
  const std::string* value = OptionValue(arguments, name);
  if (value == nullptr) return std::nullopt;
  return *value;
}

std::optional<uint64_t> FindNumber(const std::vector<std::string>& arguments, const char* name) {
  const std::string* value = OptionValue(arguments, name);
  if (value == nullptr || value->empty() || value->size() > 20) return std::nullopt;
  constexpr uint64_t kLargest = std::numeric_limits<uint64_t>::max();
  uint64_t number = 0;
  for (const char c : *value) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<uint64_t>(c - '0');
    if (number > (kLargest - digit) / 10) return std::nullopt;
    number = number * 10 + digit;
  }
  return number;
}

std::optional<uint32_t> FindDecimal(const std::vector<std::string>& arguments, const char* name) {
  const std::optional<uint64_t> number = FindNumber(arguments, name);
  if (!number || *number > std::numeric_limits<uint32_t>::max()) return std::nullopt;
  return static_cast<uint32_t>(*number);
}

std::optional<uint32_t> FindProcessId(const std::vector<std::string>& arguments, const char* name) {
  const std::optional<uint32_t> id = FindDecimal(arguments, name);
  if (id == 0u) return std::nullopt;
  return id;
}

std::string LogFilePath(const std::vector<std::string>& arguments,
                        const std::string& moduleDirectory, const std::string& fileName) {
  const std::string* folder = OptionValue(arguments, "--log-folder");
  if (folder == nullptr) return JoinPath(moduleDirectory, fileName);
  if (folder->empty()) return std::string();
  const bool separated = folder->back() == '\\' || folder->back() == '/';
  return separated ? *folder + fileName : JoinPath(*folder, fileName);
}

}  // namespace relay
