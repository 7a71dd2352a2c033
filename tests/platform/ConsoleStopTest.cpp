// The console stop handler for real: a stop signal reaches the callback. A stop sent from
// outside the process (and, under Wine, the Ctrl+C that a SIGINT to the Wine process becomes)
// is tested by the platform_console_stop_from_outside test of helpers_core.cmake.
#include <gtest/gtest.h>

#include <atomic>

#include "platform/ConsoleStop.h"

#ifndef _WIN32
#include <signal.h>

namespace {

std::atomic<int> stopRequests{0};

void CountStop() {
  stopRequests.fetch_add(1);
}

TEST(ConsoleStopTest, InterruptAndTerminateSignalsReachTheCallback) {
  ASSERT_TRUE(platform::InstallConsoleStopHandler(CountStop));
  stopRequests.store(0);
  ASSERT_EQ(raise(SIGINT), 0);
  EXPECT_EQ(stopRequests.load(), 1);
  ASSERT_EQ(raise(SIGTERM), 0);
  EXPECT_EQ(stopRequests.load(), 2);
}

}  // namespace
#endif
