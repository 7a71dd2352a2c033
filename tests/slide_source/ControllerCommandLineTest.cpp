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
  EXPECT_EQ(PowerShellLiteral("O'Brien's"), "'O''Brien''s'");
  EXPECT_EQ(PowerShellLiteral(""), "''");
}

#ifdef _WIN32
TEST(ControllerCommandLineTest, WindowsPowerShellRunsTheScriptFromTheSystemFolder) {
  const std::string powerShell =
      platform::SystemProgramFile("WindowsPowerShell\\v1.0\\powershell.exe");
  ASSERT_FALSE(powerShell.empty());
  for (const char* folder : kFolders) {
    SCOPED_TRACE(folder);
    const std::vector<std::string> arguments =
        SplitAsTheSystemDoes(ControllerCommandLine(folder, kNames));
    const std::vector<std::string> options = {powerShell,        "-NoLogo",          "-NoProfile",
                                              "-NonInteractive", "-ExecutionPolicy", "Bypass",
                                              "-WindowStyle",    "Hidden",           "-Command"};
    ASSERT_EQ(arguments.size(), options.size() + 1);
    EXPECT_EQ(std::vector<std::string>(arguments.begin(), arguments.end() - 1), options);

    // The command PowerShell runs: the script by its escaped path and the four names, each a
    // string literal; an error when the script cannot run goes to the log beside it.
    const std::string& command = arguments.back();
    const std::string script = std::string(folder) + "Start-ShowController.ps1";
    EXPECT_NE(command.find("& " + PowerShellLiteral(WildcardEscapedPath(script)) +
                           " -SenderName 'Pagora PPT 1a2b' -StopEventName "
                           "'Local\\Pagora_Stop_1a2b' -NextEventName 'Local\\Pagora_Next_1a2b' "
                           "-PreviousEventName 'Local\\Pagora_Previous_1a2b';"),
              std::string::npos)
        << command;
    EXPECT_NE(
        command.find(
            "$log = " + PowerShellLiteral(std::string(folder) + "Start-ShowController.log") + ";"),
        std::string::npos)
        << command;
    EXPECT_NE(command.find("Add-Content -LiteralPath $log"), std::string::npos) << command;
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
    EXPECT_EQ(SplitAsTheSystemDoes(ControllerCommandLine(folder, kNames)),
              (std::vector<std::string>{std::string(folder) + "Start-ShowController", "-SenderName",
                                        kNames.sender, "-StopEventName", kNames.stopEvent,
                                        "-NextEventName", kNames.nextEvent, "-PreviousEventName",
                                        kNames.previousEvent}));
  }
}
#endif

}  // namespace
}  // namespace slidra_test
