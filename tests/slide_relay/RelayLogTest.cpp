// The relay's log: stamped lines in "SlideRelay.log", bare lines on the console, and the
// console alone when the file cannot be opened.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "slide_relay/ModuleDirectory.h"
#include "slide_relay/RelayLog.h"

namespace relay {
namespace {

platform::LocalTime At(unsigned hour, unsigned minute, unsigned second) {
  return platform::LocalTime{2024, 3, 7, hour, minute, second, 250};
}

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

std::filesystem::path FreshFolder(const std::string& name) {
  const std::filesystem::path folder = std::filesystem::path(TEST_OUTPUT_DIR) / "relay_log" / name;
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  return folder;
}

TEST(RelayLogTest, StampHasHourMinuteSecondWithoutLeadingZeros) {
  const std::string lineBreak = kLogLineBreak;
  EXPECT_EQ(StampedLogLine(At(9, 5, 3), "Sender: x"), "[9:5:3] Sender: x" + lineBreak);
  EXPECT_EQ(StampedLogLine(At(0, 0, 0), "m"), "[0:0:0] m" + lineBreak);
  EXPECT_EQ(StampedLogLine(At(23, 59, 59), "m"), "[23:59:59] m" + lineBreak);
  EXPECT_EQ(StampedLogLine(At(10, 40, 30), ""), "[10:40:30] " + lineBreak);
}

TEST(RelayLogTest, FileGetsStampedLinesAppendedAndConsoleTheBareMessages) {
  const std::filesystem::path file = FreshFolder("append") / "SlideRelay.log";
  { std::ofstream(file, std::ios::binary) << "[8:0:0] earlier run" << kLogLineBreak; }
  std::vector<std::string> console;
  unsigned second = 3;
  RelayLog log([&] { return At(9, 5, second++); },
               [&](const std::string& message) { console.push_back(message); });
  ASSERT_TRUE(log.OpenFile(file.string()));
  log.Line("Pagora PowerPoint Live bridge starting.");
  log.Line(
      "Sender: Gr\xC3\xBC\xC3\x9F"
      "e");

  const std::string lineBreak = kLogLineBreak;
  EXPECT_EQ(ReadFile(file), "[8:0:0] earlier run" + lineBreak +
                                "[9:5:3] Pagora PowerPoint Live bridge starting." + lineBreak +
                                "[9:5:4] Sender: Gr\xC3\xBC\xC3\x9F"
                                "e" +
                                lineBreak);
  EXPECT_EQ(console, (std::vector<std::string>{"Pagora PowerPoint Live bridge starting.",
                                               "Sender: Gr\xC3\xBC\xC3\x9F"
                                               "e"}));
}

TEST(RelayLogTest, UnopenableFileLeavesTheConsole) {
  const std::filesystem::path file = FreshFolder("unopenable") / "missing" / "SlideRelay.log";
  std::vector<std::string> console;
  RelayLog log([] { return At(1, 2, 3); },
               [&](const std::string& message) { console.push_back(message); });
  EXPECT_FALSE(log.OpenFile(file.string()));
  log.Line("ERROR: A valid PowerPoint Slide Show window handle is required (--hwnd).");
  EXPECT_EQ(console.size(), 1u);
  EXPECT_FALSE(std::filesystem::exists(file));
}

TEST(RelayLogTest, ModuleDirectoryIsTheExecutablesFolder) {
  const struct {
    const char* executable;
    const char* directory;
  } cases[] = {
      {"C:\\Program Files\\Host\\SlideRelay.exe", "C:\\Program Files\\Host"},
      {"/opt/host/plugins/SlideRelay.exe", "/opt/host/plugins"},
      {"C:\\mixed/dir\\SlideRelay.exe", "C:\\mixed/dir"},
      {"SlideRelay.exe", "."},
      {"", "."},
  };
  for (const auto& c : cases) EXPECT_EQ(ModuleDirectoryOf(c.executable), c.directory);
  EXPECT_EQ(JoinPath("C:\\Host", "SlideRelay.log"), "C:\\Host\\SlideRelay.log");
  EXPECT_EQ(JoinPath("/opt/host", "SlideRelay.log"), "/opt/host/SlideRelay.log");
  EXPECT_EQ(JoinPath(".", "SpoutLibrary.dll"), "./SpoutLibrary.dll");
}

}  // namespace
}  // namespace relay
