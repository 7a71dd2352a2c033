// The plug-in log: lines from any thread arrive whole and in order, and a waiter wakes on the
// line it waits for.
#include <gtest/gtest.h>

#include <thread>

#include "host/PluginLog.h"

namespace {

using namespace std::chrono_literals;

// Four writers send 200 numbered lines each, 800 in all. Lines of different writers may mix, but
// each writer's own numbers must stay in sequence.
TEST(PluginLog, KeepsLinesFromManyThreadsWholeAndInEachThreadsOrder) {
  host::PluginLog log;
  std::vector<std::string> heard;
  // The vector has no lock of its own, so this relies on the log calling its listener for one line
  // at a time, in the order it stores them.
  log.SetListener([&](const std::string& line) { heard.push_back(line); });
  FFLogCallback callback = host::BindLogCallback(&log);
  ASSERT_NE(callback, nullptr);
  std::vector<std::thread> threads;
  for (int writer = 0; writer < 4; ++writer) {
    threads.emplace_back([callback, writer] {
      for (int i = 0; i < 200; ++i) {
        std::string line = std::to_string(writer) + ":" + std::to_string(i);
        // The text is gone once the loop turn ends, so the log has to copy it during the call.
        callback(&line[0]);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  // The writers are joined first, so none can still be calling when the callback is unbound.
  host::UnbindLogCallback(callback);

  const std::vector<std::string> lines = log.Lines();
  EXPECT_EQ(lines, heard);
  ASSERT_EQ(lines.size(), 800u);
  int next[4] = {};
  for (const std::string& line : lines) {
    const int writer = line[0] - '0';
    // The first character is enough to tell the writer, as the numbers are 0 to 3. If next[2] is
    // 57, the line must read "2:57".
    EXPECT_EQ(line, std::to_string(writer) + ":" + std::to_string(next[writer]++));
  }
}

TEST(PluginLog, WaitEndsWhenTheLineArrivesOrTheTimeoutPasses) {
  host::PluginLog log;
  std::thread late([&] { log.Append("Worker: file chosen."); });
  // Matches a part of the line, and holds whether the thread appends before or after the wait
  // begins. The 30 seconds are just an upper limit.
  EXPECT_TRUE(log.WaitForLine("file chosen", 30s));
  late.join();
  EXPECT_FALSE(log.WaitForLine("never logged", 50ms));
}

TEST(PluginLog, EachBoundCallbackFeedsItsOwnLogAndAnUnboundOneNone) {
  host::PluginLog first;
  host::PluginLog second;
  FFLogCallback toFirst = host::BindLogCallback(&first);
  FFLogCallback toSecond = host::BindLogCallback(&second);
  // A plain function pointer carries no data about its log, so two bindings need two different
  // functions.
  ASSERT_NE(toFirst, toSecond);
  std::string one = "one";
  std::string two = "two";
  toFirst(&one[0]);
  toSecond(&two[0]);
  // A null text counts as an empty line, the second entry expected below.
  toSecond(nullptr);
  host::UnbindLogCallback(toFirst);
  // A call after unbinding has to be harmless and leave the first log at one line.
  toFirst(&one[0]);
  host::UnbindLogCallback(toSecond);
  EXPECT_EQ(first.Lines(), std::vector<std::string>{"one"});
  EXPECT_EQ(second.Lines(), (std::vector<std::string>{"two", ""}));
}

}  // namespace
