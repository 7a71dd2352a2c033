// Helper programs for real: a child gets exactly its channel and its unnamed memory, ends when
// the channel closes, and is told crashed, aborted or killed as it ended; its memory is capped.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/AnonymousMemory.h"
#include "platform/BytePipe.h"
#include "platform/ChildProcess.h"
#include "platform/Module.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

using platform::ChildEnd;
using platform::ChildProcess;

constexpr size_t kBytes = 1 << 16;
constexpr uint64_t kLimit = uint64_t{256} << 20;

std::string ChildProgram() {
  const std::filesystem::path tests =
      std::filesystem::path(platform::ExecutableFile()).parent_path();
#ifdef _WIN32
  return (tests / "platform_inheriting_child.exe").string();
#else
  return (tests / "platform_inheriting_child").string();
#endif
}

// A child with a channel and the memory, doing `action` ("" for the exchange).
struct Started {
  platform::BytePipe ours;
  platform::AnonymousMemory memory = platform::AnonymousMemory::Create(kBytes);
  ChildProcess child;

  explicit Started(const std::string& action, uint64_t limit = 0) {
    platform::BytePipe theirs;
    EXPECT_TRUE(platform::BytePipe::CreatePair(ours, theirs));
    EXPECT_TRUE(memory.IsValid());
    std::vector<platform::HandleForChild> handles = theirs.HandlesForChild();
    std::string channel;
    for (size_t i = 0; i < handles.size(); ++i) {
      channel += (i == 0 ? "" : ",") + platform::HandleTextInChild(i, handles[i]);
    }
    handles.push_back(memory.ChildHandle());
    std::vector<std::string> arguments = {
        "--channel", channel,
        "--pages",   platform::HandleTextInChild(handles.size() - 1, handles.back()),
        "--bytes",   std::to_string(kBytes)};
    if (!action.empty()) arguments.push_back(action);
    std::string error;
    child = ChildProcess::Start(ChildProgram(), arguments, handles, limit, &error);
    EXPECT_TRUE(child.IsValid()) << error;
  }
};

TEST(ChildProcess, GetsItsChannelAndMemoryOnlyAndEndsWhenTheChannelCloses) {
  Started started("");
  const uint32_t value = 41;
  ASSERT_TRUE(started.ours.WriteAll(&value, sizeof value));
  int64_t answer[2] = {};
  ASSERT_TRUE(started.ours.ReadAll(answer, sizeof answer))
      << "the child ended with " << started.child.Wait().code;
  EXPECT_EQ(answer[0], 42);
  // Nothing but stdio, the channel and the memory (posix; win32 lists only those handles).
  EXPECT_EQ(answer[1], 0);
  uint32_t written = 0;
  std::memcpy(&written, started.memory.Data(), sizeof written);
  EXPECT_EQ(written, 42u);

  started.ours.CloseWriting();
  const platform::ChildExit exit = started.child.Wait();
  EXPECT_EQ(exit.how, ChildEnd::Exited);
  EXPECT_EQ(exit.code, 7u);
}

TEST(ChildProcess, IsToldHowItEnded) {
  struct Case {
    const char* action;
    ChildEnd how;
  };
  const Case cases[] = {{"--crash", ChildEnd::Crashed}, {"--abort", ChildEnd::Aborted}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.action);
    Started started(c.action);
    char nothing = 0;
    // Its channel breaks when it dies.
    EXPECT_FALSE(started.ours.ReadAll(&nothing, 1));
    EXPECT_EQ(started.child.Wait().how, c.how);
  }
  Started killed("");
  killed.child.Kill();
  EXPECT_EQ(killed.child.Wait().how, ChildEnd::Killed);
}

TEST(ChildProcess, MemoryBeyondItsLimitIsNotGiven) {
  if (platform::ChildMemoryLimit(kLimit) == 0) GTEST_SKIP() << "no limit under a sanitizer";
#ifdef _WIN32
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  if (ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr) {
    GTEST_SKIP() << "Wine enforces no job memory limit";
  }
#endif
  Started started("--allocate", kLimit);
  const uint32_t start = 0;
  ASSERT_TRUE(started.ours.WriteAll(&start, sizeof start));
  int64_t answer[2] = {};
  ASSERT_TRUE(started.ours.ReadAll(answer, sizeof answer));
  EXPECT_LE(answer[0], static_cast<int64_t>(kLimit));
  EXPECT_GT(answer[0], 0);
  started.ours.CloseWriting();
  EXPECT_EQ(started.child.Wait().how, ChildEnd::Exited);
}

}  // namespace
