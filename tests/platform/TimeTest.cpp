// Clocks for real: the tick advances across a sleep, and local time agrees with the C library
// and carries milliseconds.
#include <gtest/gtest.h>

#include <ctime>

#include "platform/Time.h"

namespace {

std::time_t AsCalendarTime(const platform::LocalTime& local) {
  std::tm fields{};
  fields.tm_year = static_cast<int>(local.year) - 1900;
  fields.tm_mon = static_cast<int>(local.month) - 1;
  fields.tm_mday = static_cast<int>(local.day);
  fields.tm_hour = static_cast<int>(local.hour);
  fields.tm_min = static_cast<int>(local.minute);
  fields.tm_sec = static_cast<int>(local.second);
  fields.tm_isdst = -1;
  return std::mktime(&fields);
}

TEST(TimeTest, TickAdvancesAcrossASleep) {
  const uint64_t before = platform::TickMilliseconds();
  platform::SleepMilliseconds(100);
  const uint64_t after = platform::TickMilliseconds();
  // The tick may count in steps of the system timer (about 16 ms on Windows).
  EXPECT_GE(after - before, 80u);
  EXPECT_GE(platform::TickMilliseconds(), after);
}

TEST(TimeTest, LocalTimeAgreesWithTheCalendarClock) {
  const std::time_t before = std::time(nullptr);
  const platform::LocalTime now = platform::LocalTimeNow();
  const std::time_t after = std::time(nullptr);
  EXPECT_GE(now.month, 1u);
  EXPECT_LE(now.month, 12u);
  EXPECT_GE(now.day, 1u);
  EXPECT_LE(now.day, 31u);
  EXPECT_LE(now.hour, 23u);
  EXPECT_LE(now.minute, 59u);
  EXPECT_LE(now.second, 59u);
  EXPECT_LE(now.millisecond, 999u);
  const std::time_t stamped = AsCalendarTime(now);
  EXPECT_GE(stamped, before - 1);
  EXPECT_LE(stamped, after + 1);
}

TEST(TimeTest, LocalTimeCarriesMilliseconds) {
  bool sawMilliseconds = false;
  for (int sample = 0; sample < 200 && !sawMilliseconds; ++sample) {
    sawMilliseconds = platform::LocalTimeNow().millisecond != 0;
    platform::SleepMilliseconds(7);
  }
  EXPECT_TRUE(sawMilliseconds);
}

}  // namespace
