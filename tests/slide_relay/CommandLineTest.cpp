// The relay's command line: which "--hwnd" and "--sender" values it takes, which it rejects,
// and when it only reports its version.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "project/Version.h"
#include "slide_relay/CommandLine.h"

namespace relay {
namespace {

std::vector<std::string> Arguments(std::vector<std::string> options) {
  options.insert(options.begin(), "SlideRelay.exe");
  return options;
}

TEST(CommandLineTest, HandleValuesAreReadInAutomaticBase) {
  constexpr uint64_t kLargest = std::numeric_limits<uint64_t>::max();
  const struct {
    const char* text;
    uint64_t value;
  } cases[] = {
      {"42", 42},
      {"0x2A", 42},
      {"0X2a", 42},
      {"052", 42},
      {"42abc", 42},  // reading stops at the first non-digit
      {"0x2Ag", 42},
      {"09", 0},  // octal: 9 is no digit
      {"0x", 0},
      {"abc", 0},
      {"", 0},
      {"-42", 0},  // no sign
      {" 42", 0},  // no leading blanks
      {"18446744073709551615", kLargest},
      {"18446744073709551616", kLargest},  // too large: no window has that handle
      {"0x1FFFFFFFFFFFFFFFF", kLargest},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ParseHandleValue(c.text), c.value) << '"' << c.text << '"';
  }
}

TEST(CommandLineTest, WindowHandleComesFromTheFirstHwndOption) {
  const auto windowExists = [](uint64_t handle) { return handle == 42 || handle == 7; };
  const struct {
    std::vector<std::string> options;
    std::optional<uint64_t> handle;
  } cases[] = {
      {{}, std::nullopt},
      {{"--hwnd"}, std::nullopt},  // no value after it
      {{"--hwnd", "42"}, 42},
      {{"--HWND", "0x2A"}, 42},
      {{"--Hwnd", "052"}, 42},
      {{"--hwnd", "abc"}, std::nullopt},
      {{"--hwnd", "0"}, std::nullopt},
      {{"--hwnd", "43"}, std::nullopt},  // names no window
      {{"--hwnd", "0", "--hwnd", "42"}, std::nullopt},
      {{"--hwnd", "42", "--hwnd", "7"}, 42},
      {{"extra", "--sender", "name", "--hwnd", "7", "more"}, 7},
      {{"--sender", "--hwnd", "42"}, 42},  // every position is a candidate
      {{"-hwnd", "42"}, std::nullopt},
      {{"--hwnd=42"}, std::nullopt},
  };
  for (const auto& c : cases) {
    std::string shown;
    for (const std::string& option : c.options) shown += option + " ";
    EXPECT_EQ(FindWindowHandle(Arguments(c.options), windowExists), c.handle) << shown;
  }
}

TEST(CommandLineTest, SenderNameComesFromTheFirstSenderOptionOrIsTheDefault) {
  const struct {
    std::vector<std::string> options;
    std::string name;
  } cases[] = {
      {{}, kDefaultSenderName},
      {{"--sender"}, kDefaultSenderName},
      {{"--sender", ""}, kDefaultSenderName},
      {{"--hwnd", "42", "--sender"}, kDefaultSenderName},
      {{"--SENDER", "Pagora PPT 1"}, "Pagora PPT 1"},
      {{"--sender", "first", "--sender", "second"}, "first"},
      {{"--sender", "--hwnd", "42"}, "--hwnd"},
      {{"--sender",
        "Gr\xC3\xBC\xC3\x9F"
        "e \xE2\x9C\x93"},
       "Gr\xC3\xBC\xC3\x9F"
       "e \xE2\x9C\x93"},
  };
  for (const auto& c : cases) EXPECT_EQ(FindSenderName(Arguments(c.options)), c.name);
  EXPECT_EQ(std::string(kDefaultSenderName), "Pagora - PowerPoint Live");
}

TEST(CommandLineTest, VersionIsAskedForOnlyByVersionAlone) {
  const struct {
    std::vector<std::string> options;
    bool asks;
  } cases[] = {
      {{"--version"}, true},
      {{"--VERSION"}, true},
      {{}, false},
      {{"--version", "extra"}, false},
      {{"--hwnd", "42", "--version"}, false},
      {{"--sender", "--version"}, false},
      {{"-version"}, false},
      {{"--versions"}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(AsksForVersion(Arguments(c.options)), c.asks);
  EXPECT_EQ(FindSenderName(Arguments({"--sender", "--version"})), "--version");
}

TEST(CommandLineTest, VersionTextIsTheProgramAndTheTreesDottedVersion) {
  const std::string version = project::kVersion;
  EXPECT_EQ(VersionText(), "SlideRelay " + version);
  EXPECT_FALSE(version.empty());
  EXPECT_EQ(version.find_first_not_of("0123456789."), std::string::npos) << version;
}

}  // namespace
}  // namespace relay
