// The receiver log file: its stamp, its line format, and lines that cannot be written.
#include <gtest/gtest.h>

#include <regex>

#include "slide_source/ReceiverLog.h"
#include "tests/support/SlidraTestSupport.h"

namespace slidra_test {
namespace {

TEST(ReceiverLogStamp, FormatsEveryFieldWithItsWidth) {
  struct Case {
    platform::LocalTime time;
    const char* stamp;
  };
  const Case cases[] = {
      {{2031, 3, 7, 9, 5, 3, 7}, "[2031-03-07 09:05:03.007] "},
      {{1999, 12, 31, 23, 59, 59, 999}, "[1999-12-31 23:59:59.999] "},
      {{987, 1, 1, 0, 0, 0, 0}, "[0987-01-01 00:00:00.000] "},
  };
  for (const Case& c : cases) EXPECT_EQ(ReceiverLogStamp(c.time), c.stamp);
}

TEST(ReceiverLogFile, AppendsStampedLinesWithCrLfAndStartsAnewAfterDeletion) {
  WorkFolder folder("receiver-log");
  const std::string dayBefore = ReceiverLogStamp(platform::LocalTimeNow()).substr(0, 11);
  WriteReceiverLog(folder.Path(), "first line");
  WriteReceiverLog(folder.Path(), "SENDER-UPDATED: name=Pagora PPT 1-2; sender=1x1");

  const std::regex twoLines(
      "\\[\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}\\.\\d{3}\\] first line\r\n"
      "\\[\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}\\.\\d{3}\\] SENDER-UPDATED: name=Pagora PPT "
      "1-2; sender=1x1\r\n");
  EXPECT_TRUE(std::regex_match(ReadFile(folder.Path() + "Slidra-Receiver.log"), twoLines))
      << ReadFile(folder.Path() + "Slidra-Receiver.log");

  // The stamp carries the local date (either side of a midnight that passed meanwhile).
  const std::string dayAfter = ReceiverLogStamp(platform::LocalTimeNow()).substr(0, 11);
  const std::string stampedDay = ReadFile(folder.Path() + "Slidra-Receiver.log").substr(0, 11);
  EXPECT_TRUE(stampedDay == dayBefore || stampedDay == dayAfter) << stampedDay;

  folder.Remove("Slidra-Receiver.log");
  WriteReceiverLog(folder.Path(), "after deletion");
  EXPECT_EQ(ReceiverLogMessages(folder.Path()), std::vector<std::string>{"after deletion"});
}

TEST(ReceiverLogFile, DropsTheLineWhenTheFolderCannotBeWritten) {
  WorkFolder folder("receiver-log-unwritable");
  const std::string missing = folder.Path() + "no such folder" + Separator();
  WriteReceiverLog(missing, "lost line");
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::u8path(missing)));
}

}  // namespace
}  // namespace slidra_test
