// What the controller script hands the relay: the window handle as unsigned hexadecimal
// (HWND is a signed 32-bit value in the automation interface) and the sender name quoted by
// the script's rules, read back by the system's own command-line split; and the fine sleep
// timer the loop runs under.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "slide_relay/CommandLine.h"
#include "slide_relay/FineSleepTimer.h"

#ifdef _WIN32
#include <windows.h>
// windows.h comes first: shellapi.h needs its definitions.
#include <shellapi.h>

#include "platform/win32/WideString.h"
#else
#include "platform/Process.h"
#endif

namespace relay {
namespace {

// The script's '0x' + ([int32]$window.HWND).ToString('X8').
std::string ScriptHandleText(int32_t handle) {
  char text[16];
  std::snprintf(text, sizeof(text), "0x%08X", static_cast<uint32_t>(handle));
  return text;
}

std::vector<std::string> SplitAsTheSystemDoes(const std::string& commandLine) {
#ifdef _WIN32
  int count = 0;
  const std::wstring wide = platform::WideFromUtf8(commandLine);
  wchar_t** split = CommandLineToArgvW(wide.c_str(), &count);
  std::vector<std::string> arguments;
  for (int index = 0; index < count; ++index)
    arguments.push_back(platform::Utf8FromWide(split[index]));
  LocalFree(split);
  return arguments;
#else
  return platform::SplitWindowsCommandLine(commandLine);
#endif
}

TEST(ControllerHandOverTest, HandlesOfEitherSignReadBackUnsigned) {
  const struct {
    int32_t handle;
    uint64_t value;
  } cases[] = {{0x0001002A, 0x1002Au}, {-5, 0xFFFFFFFBu}, {INT32_MIN, 0x80000000u}};
  for (const auto& handle : cases) {
    EXPECT_EQ(ParseHandleValue(ScriptHandleText(handle.handle)), handle.value) << handle.handle;
  }
}

TEST(ControllerHandOverTest, TheScriptsCommandLineNamesTheWindowAndTheSender) {
  // Sender names as given, and as the script quotes them: backslashes before a quote and at
  // the end doubled, quotes escaped.
  const struct {
    std::string name;
    std::string quoted;
  } cases[] = {
      {"Pagora PPT 1a2b", "\"Pagora PPT 1a2b\""},
      {"say \"hi\"", "\"say \\\"hi\\\"\""},
      {"back\\\"slash", "\"back\\\\\\\"slash\""},
      {"ends in \\", "\"ends in \\\\\""},
      {"Gr\xC3\xBC\xC3\x9F"
       "e",
       "\"Gr\xC3\xBC\xC3\x9F"
       "e\""},
  };
#ifdef _WIN32
  HWND window = CreateWindowExW(0, L"STATIC", L"relay hand-over", WS_OVERLAPPEDWINDOW, 0, 0, 64, 48,
                                nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(window, nullptr);
  const auto handle = static_cast<int32_t>(reinterpret_cast<uintptr_t>(window));
  const auto exists = [](uint64_t value) {
    return IsWindow(reinterpret_cast<HWND>(static_cast<uintptr_t>(value))) != FALSE;
  };
#else
  const int32_t handle = 0x0001002A;
  const auto exists = [](uint64_t value) { return value == 0x1002Au; };
#endif
  for (const auto& sender : cases) {
    SCOPED_TRACE(sender.name);
    const std::string commandLine = "\"C:\\Slidra plug-in\\SlideRelay.exe\" --hwnd " +
                                    ScriptHandleText(handle) + " --sender " + sender.quoted;
    const std::vector<std::string> arguments = SplitAsTheSystemDoes(commandLine);
    ASSERT_EQ(arguments.size(), 5u);
    EXPECT_EQ(FindWindowHandle(arguments, exists),
              static_cast<uint64_t>(static_cast<uint32_t>(handle)));
    EXPECT_EQ(FindSenderName(arguments), sender.name);
  }
#ifdef _WIN32
  DestroyWindow(window);
#endif
}

TEST(ControllerHandOverTest, TheLoopSleepsUnderAOneMillisecondTimerOnWindows) {
  const FineSleepTimer outer;
  const FineSleepTimer inner;
#ifdef _WIN32
  EXPECT_TRUE(outer.Raised());
  EXPECT_TRUE(inner.Raised());
#else
  EXPECT_FALSE(outer.Raised());
#endif
}

}  // namespace
}  // namespace relay
