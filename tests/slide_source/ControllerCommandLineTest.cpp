// The controller's command line as the started program reads it back (the system's own split):
// the program by its full path, the options, a plug-in folder with wildcard characters, quotes
// and non-ASCII letters; and on Windows, programs named "powershell.exe" planted in the host's
// folder and its current folder are never started.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "slide_source/ControllerCommandLine.h"
#include "slide_source/Slidra.h"
#include "tests/slide_source/FakeEnvironment.h"
#include "tests/support/SlidraTestSupport.h"

#ifdef _WIN32
#include <windows.h>
// windows.h comes first: shellapi.h needs its definitions.
#include <shellapi.h>

#include "platform/win32/WideString.h"
#endif

namespace slidra_test {
namespace {

std::vector<std::string> SplitAsTheSystemDoes(const std::string& commandLine) {
#ifdef _WIN32
  int count = 0;
  const std::wstring wide = platform::WideFromUtf8(commandLine);
  wchar_t** split = CommandLineToArgvW(wide.c_str(), &count);
  std::vector<std::string> arguments;
  for (int index = 0; index < count; ++index) {
    arguments.push_back(platform::Utf8FromWide(split[index]));
  }
  LocalFree(split);
  return arguments;
#else
  return platform::SplitWindowsCommandLine(commandLine);
#endif
}

#ifdef _WIN32
// The single-quoted literal of PowerShell's grammar that starts at `at` in `command`, read as
// Windows PowerShell 5.1 reads it: the ASCII quote and U+2018 to U+201B all open and close it,
// and two of them in a row stand for the second. Sets `end` to the position after it.
std::string ReadPowerShellLiteral(const std::string& command, size_t at, size_t& end) {
  const auto quoteLength = [&](size_t index) -> size_t {
    if (index >= command.size()) return 0;
    if (command[index] == '\'') return 1;
    return command.compare(index, 2, "\xE2\x80") == 0 && index + 2 < command.size() &&
                   static_cast<unsigned char>(command[index + 2]) >= 0x98 &&
                   static_cast<unsigned char>(command[index + 2]) <= 0x9B
               ? 3
               : 0;
  };
  std::string value;
  size_t index = at + quoteLength(at);
  while (index < command.size()) {
    const size_t quote = quoteLength(index);
    if (quote == 0) {
      value += command[index++];
      continue;
    }
    const size_t second = quoteLength(index + quote);
    if (second == 0) {
      end = index + quote;
      return value;
    }
    value.append(command, index + quote, second);
    index += quote + second;
  }
  end = std::string::npos;
  return value;
}
#endif

const ControllerNames kNames{"Pagora PPT 1a2b", "Local\\Pagora_Stop_1a2b",
                             "Local\\Pagora_Next_1a2b", "Local\\Pagora_Previous_1a2b"};

// Plug-in folders an operator may have, each ending in its separator.
#ifdef _WIN32
const char* const kFolders[] = {
    "C:\\FFGL\\Presentation Sources\\",
    "C:\\FFGL\\Sources [live]\\",
    "C:\\FFGL\\]odd[ `tick` \\",
    "C:\\Users\\O'Brien\\FFGL\\",
    "\\\\server\\share\\Gr\xC3\xBC\xC3\x9F"
    "e [2]\\",
    // U+2019, as a keyboard's autocorrect types O'Neil.
    "C:\\Users\\O\xE2\x80\x99Neil\\FFGL\\",
    // U+2018 and U+201A to U+201B, beside an ASCII quote and the wildcard characters.
    "C:\\FFGL\\\xE2\x80\x98live\xE2\x80\x9A [x]\xE2\x80\x9B'; exit\\",
};
#else
const char* const kFolders[] = {
    "/opt/ffgl/Presentation Sources/",
    "/opt/ffgl/Sources [live]/",
    "/home/o'brien/back\\slash/",
    "/opt/Gr\xC3\xBC\xC3\x9F"
    "e/",
};
#endif

TEST(ControllerCommandLineTest, WildcardCharactersAreEscapedOnlyWhereTheyWouldMatch) {
  const struct {
    const char* path;
    const char* escaped;
  } cases[] = {
      {"C:\\plain folder\\x.ps1", "C:\\plain folder\\x.ps1"},
      {"C:\\tick`only\\x.ps1", "C:\\tick`only\\x.ps1"},
      {"C:\\a[1]\\x.ps1", "C:\\a`[1`]\\x.ps1"},
      {"C:\\]`[\\x.ps1", "C:\\`]```[\\x.ps1"},
  };
  for (const auto& path : cases) {
    EXPECT_EQ(WildcardEscapedPath(path.path), path.escaped) << path.path;
  }
  const struct {
    const char* text;
    const char* literal;
  } literals[] = {
      {"O'Brien's", "'O''Brien''s'"},
      {"", "''"},
      {"O\xE2\x80\x99Neil", "'O\xE2\x80\x99\xE2\x80\x99Neil'"},
      {"\xE2\x80\x98\xE2\x80\x9A\xE2\x80\x9B",
       "'\xE2\x80\x98\xE2\x80\x98\xE2\x80\x9A\xE2\x80\x9A\xE2\x80\x9B\xE2\x80\x9B'"},
      // Neighbours of the four, which PowerShell reads as plain letters (U+2017, U+201C).
      {"\xE2\x80\x97\xE2\x80\x9C", "'\xE2\x80\x97\xE2\x80\x9C'"},
      // A lone lead byte at the end is copied, never read past.
      {"x\xE2\x80", "'x\xE2\x80'"},
  };
  for (const auto& literal : literals) {
    EXPECT_EQ(PowerShellLiteral(literal.text), literal.literal) << literal.text;
  }
}

#ifdef _WIN32
TEST(ControllerCommandLineTest, WindowsPowerShellRunsTheScriptFromTheSystemFolder) {
  const std::string powerShell =
      platform::SystemProgramFile("WindowsPowerShell\\v1.0\\powershell.exe");
  ASSERT_FALSE(powerShell.empty());
  for (const char* folder : kFolders) {
    SCOPED_TRACE(folder);
    // The logs go elsewhere when the plug-in's folder cannot be written; the same folder names
    // stand for that one.
    const std::string logFolder = std::string(folder) + "logs\\";
    const std::vector<std::string> arguments =
        SplitAsTheSystemDoes(ControllerCommandLine({folder, logFolder, 4242, kNames}));
    const std::vector<std::string> options = {powerShell,        "-NoLogo",          "-NoProfile",
                                              "-NonInteractive", "-ExecutionPolicy", "Bypass",
                                              "-Command"};
    ASSERT_EQ(arguments.size(), options.size() + 1);
    EXPECT_EQ(std::vector<std::string>(arguments.begin(), arguments.end() - 1), options);

    // The command PowerShell runs: the log folder and the script's escaped path, each one
    // literal that ends where it should whatever quotes the folder holds, then the names and
    // the host's process id; an error when the script cannot run goes to that log folder.
    const std::string& command = arguments.back();
    const std::string logStart = "$log = ";
    ASSERT_EQ(command.compare(0, logStart.size(), logStart), 0) << command;
    size_t end = 0;
    EXPECT_EQ(ReadPowerShellLiteral(command, logStart.size(), end), logFolder);
    ASSERT_NE(end, std::string::npos) << command;
    const std::string call = "; try { & ";
    ASSERT_EQ(command.compare(end, call.size(), call), 0) << command.substr(end);
    const std::string script = std::string(folder) + "Start-ShowController.ps1";
    EXPECT_EQ(ReadPowerShellLiteral(command, end + call.size(), end), WildcardEscapedPath(script));
    ASSERT_NE(end, std::string::npos) << command;
    EXPECT_EQ(command.substr(end, command.find(';', end) - end),
              " -SenderName 'Pagora PPT 1a2b' -StopEventName 'Local\\Pagora_Stop_1a2b' "
              "-NextEventName 'Local\\Pagora_Next_1a2b' -PreviousEventName "
              "'Local\\Pagora_Previous_1a2b' -HostProcessId 4242 -LogFolder $log")
        << command;
    EXPECT_NE(command.find("Add-Content -LiteralPath (Join-Path $log 'Start-ShowController.log')"),
              std::string::npos)
        << command;
    EXPECT_NE(command.find("ERROR: "), std::string::npos) << command;
  }
}

TEST(ControllerCommandLineTest, PlantedPowerShellProgramsAreNotStarted) {
  UseTestController();
  // Not a program: had the start searched the host's or the current folder, it would fail.
  const std::string planted = "not a program";
  WorkFolder current("planted-current");
  current.Write("powershell.exe", planted);
  const std::filesystem::path beside =
      std::filesystem::u8path(platform::ExecutableFile()).parent_path() / "powershell.exe";
  std::ofstream(beside, std::ios::binary) << planted;
  std::error_code ignored;
  const std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(std::filesystem::u8path(current.Path()));

  WorkFolder folder("planted-plugin");
  for (const std::string& file : RuntimeFiles()) PlaceRuntimeFile(folder, file);
  FakeEnvironment environment{folder.Path()};
  HostLogCapture hostLog;
  const std::string recordPath = folder.Path() + "controller-record.txt";
  ScopedVariable record("SLIDRA_TEST_CONTROLLER_RECORD", recordPath);
  ScopedVariable mode("SLIDRA_TEST_CONTROLLER", "exit");
  {
    Slidra slidra(environment);
    slidra.SetFloatParameter(kBrowsePpt, 0.0f);
    slidra.SetFloatParameter(kBrowsePpt, 1.0f);
    EXPECT_EQ(hostLog.Count("Slidra: PowerPoint file picker started."), 1u)
        << ::testing::PrintToString(hostLog.Messages());
    EXPECT_TRUE(Eventually([&] { return ControllerStarts(recordPath) == 1; }));
    slidra.DeInitGL();
  }
  std::filesystem::current_path(previous);
  std::filesystem::remove(beside, ignored);
}
#else
TEST(ControllerCommandLineTest, TheNativeControllerBesideThePluginGetsTheNames) {
  for (const char* folder : kFolders) {
    SCOPED_TRACE(folder);
    const std::string logFolder = std::string(folder) + "logs/";
    EXPECT_EQ(SplitAsTheSystemDoes(ControllerCommandLine({folder, logFolder, 4242, kNames})),
              (std::vector<std::string>{std::string(folder) + "Start-ShowController", "-SenderName",
                                        kNames.sender, "-StopEventName", kNames.stopEvent,
                                        "-NextEventName", kNames.nextEvent, "-PreviousEventName",
                                        kNames.previousEvent, "-HostProcessId", "4242",
                                        "-LogFolder", logFolder}));
  }
}
#endif

}  // namespace
}  // namespace slidra_test
