// The console stop handler for real: a stop signal reaches the callback. Under Wine a Ctrl+C
// needs a console, so there the handler is reached by the console_stop_under_wine test, which
// sends SIGINT to the Wine process from outside.
#include <gtest/gtest.h>

#include <atomic>

#include "platform/ConsoleStop.h"

#ifndef _WIN32
#include <signal.h>
#endif

namespace {

std::atomic<int> stopRequests{0};

void CountStop() {
  stopRequests.fetch_add(1);
}

#ifndef _WIN32
TEST(ConsoleStopTest, InterruptAndTerminateSignalsReachTheCallback) {
  ASSERT_TRUE(platform::InstallConsoleStopHandler(CountStop));
  stopRequests.store(0);
  ASSERT_EQ(raise(SIGINT), 0);
  EXPECT_EQ(stopRequests.load(), 1);
  ASSERT_EQ(raise(SIGTERM), 0);
  EXPECT_EQ(stopRequests.load(), 2);
}
#else
TEST(ConsoleStopTest, HandlerInstalls) {
  EXPECT_TRUE(platform::InstallConsoleStopHandler(CountStop));
}
#endif

}  // namespace
