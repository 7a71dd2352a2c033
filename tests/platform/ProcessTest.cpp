// Child processes for real: exit codes, a child that ignores the stop and is terminated, the
// working folder, start failures, a tree that ends with everything it started, and the Windows
// command-line split.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "platform/Files.h"
#include "platform/NamedEvent.h"
#include "platform/Process.h"
#include "platform/Time.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>

#include <climits>
#endif

namespace {

namespace fs = std::filesystem;
using platform::Process;
using platform::ProcessScope;

constexpr uint32_t kGenerousMilliseconds = 30000;
constexpr char kChild[] = "platform_core_child";

std::string UniqueTag() {
  static std::random_device random;
  return std::to_string(random()) + std::to_string(random());
}

fs::path ChildProgramFile() {
#ifdef _WIN32
  wchar_t path[MAX_PATH];
  const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  return fs::path(std::wstring(path, length)).parent_path() / "platform_core_child.exe";
#else
  char path[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
  return fs::path(std::string(path, length > 0 ? static_cast<size_t>(length) : 0)).parent_path() /
         "platform_core_child";
#endif
}

// The first number in the file, once a line of it has been written; 0 after the timeout.
uint32_t WaitForIdInFile(const fs::path& file) {
  const auto end =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(kGenerousMilliseconds);
  while (std::chrono::steady_clock::now() < end) {
    std::ifstream in(file);
    std::string line;
    if (std::getline(in, line) && in.good()) return static_cast<uint32_t>(std::stoul(line));
    platform::SleepMilliseconds(10);
  }
  return 0;
}

// True once the process is gone (a zombie counts: it holds nothing any more).
bool ProcessEnded(uint32_t id) {
#ifdef _WIN32
  HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, id);
  if (process == nullptr) return true;
  const bool ended = WaitForSingleObject(process, 0) == WAIT_OBJECT_0;
  CloseHandle(process);
  return ended;
#else
  std::ifstream in("/proc/" + std::to_string(id) + "/stat");
  std::string stat;
  std::getline(in, stat);
  const size_t close = stat.rfind(')');
  return close == std::string::npos || close + 2 >= stat.size() || stat[close + 2] == 'Z' ||
         stat[close + 2] == 'X';
#endif
}

bool EndsInTime(uint32_t id) {
  const auto end =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(kGenerousMilliseconds);
  while (!ProcessEnded(id)) {
    if (std::chrono::steady_clock::now() >= end) return false;
    platform::SleepMilliseconds(10);
  }
  return true;
}

class ProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = fs::temp_directory_path() / ("platform-process-" + UniqueTag());
    fs::create_directories(folder);
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  }
  std::string FolderUtf8() const { return folder.u8string(); }

  fs::path folder;
};

TEST_F(ProcessTest, ChildEndsWithItsExitCode) {
  struct Case {
    std::string arguments;
    uint32_t exitCode;
  };
  const Case cases[] = {
      {"exit 0", 0},
      {"exit 7", 7},
      {"count-args \"two words\" plain \"\" last", 4},
      {"count-args a\\\\\"b c\"", 1},
  };
  for (const Case& run : cases) {
    SCOPED_TRACE(run.arguments);
    Process child = Process::StartHidden(std::string(kChild) + " " + run.arguments, "");
    ASSERT_TRUE(child.IsValid());
    EXPECT_NE(child.Id(), 0u);
    ASSERT_TRUE(child.WaitForExit(kGenerousMilliseconds));
    EXPECT_FALSE(child.IsRunning());
    EXPECT_EQ(child.ExitCode(), run.exitCode);
  }
}

TEST_F(ProcessTest, ChildThatIgnoresTheStopIsTerminatedAfterATimedWait) {
  // Outlives every wait here, yet ends well within the test timeout: under Wine a terminated
  // child's host process can linger until its sleep is over, holding the test's output pipe.
  Process child = Process::StartHidden(std::string(kChild) + " sleep 20000", "");
  ASSERT_TRUE(child.IsValid());
  EXPECT_TRUE(child.IsRunning());
  EXPECT_EQ(child.ExitCode(), std::nullopt);
  EXPECT_FALSE(child.WaitForExit(300));
  EXPECT_TRUE(child.IsRunning());

  ASSERT_TRUE(child.Terminate(1));
  ASSERT_TRUE(child.WaitForExit(kGenerousMilliseconds));
  EXPECT_FALSE(child.IsRunning());
  EXPECT_EQ(child.ExitCode(), 1u);
}

TEST_F(ProcessTest, ChildRunsInTheWorkingFolder) {
  ASSERT_TRUE(platform::AppendToFile((folder / "marker.txt").u8string(), "here"));
  const std::string command = std::string(kChild) + " file-present marker.txt";

  Process inFolder = Process::StartHidden(command, FolderUtf8());
  ASSERT_TRUE(inFolder.IsValid());
  ASSERT_TRUE(inFolder.WaitForExit(kGenerousMilliseconds));
  EXPECT_EQ(inFolder.ExitCode(), 0u);

  Process inOurFolder = Process::StartHidden(command, "");
  ASSERT_TRUE(inOurFolder.IsValid());
  ASSERT_TRUE(inOurFolder.WaitForExit(kGenerousMilliseconds));
  EXPECT_EQ(inOurFolder.ExitCode(), 3u);
}

TEST_F(ProcessTest, QuotedFullPathWithBlanksStarts) {
  const fs::path spaced = folder / "folder with blanks";
  fs::create_directories(spaced);
  const fs::path copy = spaced / ChildProgramFile().filename();
  fs::copy_file(ChildProgramFile(), copy);
  Process child = Process::StartHidden("\"" + copy.u8string() + "\" exit 5", FolderUtf8());
  ASSERT_TRUE(child.IsValid());
  ASSERT_TRUE(child.WaitForExit(kGenerousMilliseconds));
  EXPECT_EQ(child.ExitCode(), 5u);
}

#ifdef _WIN32
// Only the console is kept away (CREATE_NO_WINDOW): a forced SW_HIDE would apply to the
// child's first window, which may be its dialog or its error box.
TEST_F(ProcessTest, TheChildsFirstWindowShowsAsTheChildAsks) {
  for (const ProcessScope scope : {ProcessScope::Child, ProcessScope::Tree}) {
    Process child = Process::StartHidden(std::string(kChild) + " first-window", "", scope);
    ASSERT_TRUE(child.IsValid());
    ASSERT_TRUE(child.WaitForExit(kGenerousMilliseconds));
    EXPECT_EQ(child.ExitCode(), 0u);
  }
}
#endif

TEST_F(ProcessTest, StartFailsForAMissingProgramOrFolder) {
  const std::string missingFolder = (folder / "missing").u8string();
  const std::string cases[][2] = {
      {"platform_no_such_program exit 0", ""},
      {"\"" + (folder / "no_such_program").u8string() + "\"", ""},
      {std::string(kChild) + " exit 0", missingFolder},
      {"", ""},
      {"   ", ""},
  };
  for (const auto& start : cases) {
    SCOPED_TRACE(start[0] + " in " + start[1]);
    Process child = Process::StartHidden(start[0], start[1]);
    EXPECT_FALSE(child.IsValid());
    EXPECT_FALSE(child.IsRunning());
    EXPECT_FALSE(child.WaitForExit(0));
    EXPECT_EQ(child.Id(), 0u);
  }
}

TEST_F(ProcessTest, CloseLeavesTheChildRunning) {
  const std::string tag = UniqueTag();
  const std::string goName = "Local\\PlatformTest_go_" + tag;
  const std::string doneName = "Local\\PlatformTest_done_" + tag;
  platform::NamedEvent go = platform::NamedEvent::Create(goName, true);
  platform::NamedEvent done = platform::NamedEvent::Create(doneName, true);
  ASSERT_TRUE(go.IsValid() && done.IsValid());

  Process child =
      Process::StartHidden(std::string(kChild) + " relay " + goName + " " + doneName, "");
  ASSERT_TRUE(child.IsValid());
  Process moved = std::move(child);
  EXPECT_FALSE(child.IsValid());
  moved.Close();
  EXPECT_FALSE(moved.IsValid());

  ASSERT_TRUE(go.Set());
  EXPECT_EQ(done.Wait(kGenerousMilliseconds), platform::WaitResult::Signalled);
}

TEST_F(ProcessTest, AnOpenedProcessIsTheOneItsStarterHolds) {
  Process first = Process::StartHidden(std::string(kChild) + " sleep 20000", "");
  Process second = Process::StartHidden(std::string(kChild) + " sleep 20000", "");
  ASSERT_TRUE(first.IsValid() && second.IsValid());
  Process opened = Process::Open(first.Id());
  ASSERT_TRUE(opened.IsValid());
  EXPECT_EQ(opened.Id(), first.Id());
  ASSERT_TRUE(first.StartTime().has_value());
  EXPECT_EQ(opened.StartTime(), first.StartTime());
  EXPECT_EQ(Process::Open(second.Id()).StartTime(), second.StartTime());
  EXPECT_TRUE(opened.IsRunning());
  EXPECT_FALSE(opened.WaitForExit(100));

  ASSERT_TRUE(opened.Terminate(1));
  EXPECT_TRUE(first.WaitForExit(kGenerousMilliseconds));
  EXPECT_TRUE(opened.WaitForExit(0));
  EXPECT_TRUE(second.IsRunning());
  second.Terminate(1);
  EXPECT_FALSE(Process::Open(0).IsValid());
}

TEST_F(ProcessTest, ADetachedTreeOutlivesCloseAndEndsWhole) {
  for (const bool terminate : {true, false}) {
    SCOPED_TRACE(terminate ? "terminate" : "close");
    const fs::path idFile = folder / (terminate ? "detached-terminate.id" : "detached-close.id");
    Process tree = Process::StartHidden(
        std::string(kChild) + " start-child \"" + idFile.u8string() + "\" stay", "",
        platform::ProcessScope::DetachedTree);
    ASSERT_TRUE(tree.IsValid());
    const uint32_t leader = tree.Id();
    const uint32_t child = WaitForIdInFile(idFile);
    ASSERT_NE(child, 0u);
    if (terminate) {
      ASSERT_TRUE(tree.Terminate(1));
      EXPECT_TRUE(EndsInTime(child));
      continue;
    }
    tree.Close();
    EXPECT_FALSE(ProcessEnded(leader));
    EXPECT_FALSE(ProcessEnded(child));
    Process::Open(child).Terminate(1);
    Process::Open(leader).Terminate(1);
    EXPECT_TRUE(EndsInTime(child));
  }
}

TEST_F(ProcessTest, ATreeEndsWithWhatItStartedWhenTerminatedOrClosed) {
  enum class End { Terminate, Close, CloseAfterItsLeaderEnded };
  for (const End end : {End::Terminate, End::Close, End::CloseAfterItsLeaderEnded}) {
    SCOPED_TRACE(static_cast<int>(end));
    const fs::path idFile = folder / ("child-" + std::to_string(static_cast<int>(end)) + ".id");
    const char* then = end == End::CloseAfterItsLeaderEnded ? "exit" : "stay";
    Process tree = Process::StartHidden(
        std::string(kChild) + " start-child \"" + idFile.u8string() + "\" " + then, "",
        platform::ProcessScope::Tree);
    ASSERT_TRUE(tree.IsValid());
    const uint32_t child = WaitForIdInFile(idFile);
    ASSERT_NE(child, 0u);
    EXPECT_FALSE(ProcessEnded(child));

    if (end == End::Terminate) {
      ASSERT_TRUE(tree.Terminate(1));
      ASSERT_TRUE(tree.WaitForExit(kGenerousMilliseconds));
      EXPECT_EQ(tree.ExitCode(), 1u);
    } else if (end == End::CloseAfterItsLeaderEnded) {
      ASSERT_TRUE(tree.WaitForExit(kGenerousMilliseconds));
      EXPECT_EQ(tree.ExitCode(), 0u);
      EXPECT_FALSE(ProcessEnded(child));
      tree.Close();
    } else {
      tree.Close();
    }
    EXPECT_TRUE(EndsInTime(child));
  }
}

#ifndef _WIN32
TEST(SplitWindowsCommandLineTest, FollowsTheWindowsRules) {
  using Arguments = std::vector<std::string>;
  struct Case {
    const char* commandLine;
    Arguments arguments;
  };
  const Case cases[] = {
      {"", {}},
      {"  \t ", {}},
      {"prog", {"prog"}},
      {"  prog   a\tb  ", {"prog", "a", "b"}},
      {"\"C:\\Program Files\\x.exe\" -f", {"C:\\Program Files\\x.exe", "-f"}},
      {"C:\\dir\\\"quoted part\"\\x.exe a", {"C:\\dir\\quoted part\\x.exe", "a"}},
      {"p \"a b\" c", {"p", "a b", "c"}},
      {"p a\"b c\"d", {"p", "ab cd"}},
      {"p \"\" x", {"p", "", "x"}},
      {"p \\\"a", {"p", "\"a"}},
      {"p a\\\\\"b c\"", {"p", "a\\b c"}},
      {"p a\\\\\\\"b", {"p", "a\\\"b"}},
      {"p a\\b\\\\c", {"p", "a\\b\\\\c"}},
      {"p \"C:\\dir\\\\\"", {"p", "C:\\dir\\"}},
      {"p \"a\"\"b\" c", {"p", "a\"b", "c"}},
      {"p \"unterminated arg", {"p", "unterminated arg"}},
      {"powershell.exe -File \"C:\\plug\\Start.ps1\" -SenderName \"Pagora PPT 1\" "
       "-StopEventName \"Local\\Pagora_Stop_1\"",
       {"powershell.exe", "-File", "C:\\plug\\Start.ps1", "-SenderName", "Pagora PPT 1",
        "-StopEventName", "Local\\Pagora_Stop_1"}},
  };
  for (const Case& split : cases) {
    EXPECT_EQ(platform::SplitWindowsCommandLine(split.commandLine), split.arguments)
        << split.commandLine;
  }
}
#endif

}  // namespace
