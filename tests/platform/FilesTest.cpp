// Files for real: presence, appending lines in one write each, and two processes appending to
// one file at the same time.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>

#include "platform/Files.h"
#include "platform/Process.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

namespace fs = std::filesystem;

constexpr uint32_t kGenerousMilliseconds = 60000;

bool RunningUnderWine() {
#ifdef _WIN32
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
#else
  return false;
#endif
}

class FilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device random;
    folder = fs::temp_directory_path() /
             ("platform-files-" + std::to_string(random()) + std::to_string(random()));
    fs::create_directories(folder);
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  }
  std::string PathOf(const std::string& utf8Name) const {
    return (folder / fs::u8path(utf8Name)).u8string();
  }
  static std::string Content(const std::string& utf8Path) {
    std::ifstream file(fs::u8path(utf8Path), std::ios::binary);
    std::ostringstream content;
    content << file.rdbuf();
    return content.str();
  }

  fs::path folder;
};

TEST_F(FilesTest, AttributesAreReadableForWhatIsThere) {
  ASSERT_TRUE(platform::AppendToFile(PathOf("present.txt"), "x"));
  ASSERT_TRUE(platform::AppendToFile(PathOf("Z\xC3\xBCrich \xE6\x97\xA5.log"), "x"));
  struct Case {
    std::string path;
    bool readable;
  };
  const Case cases[] = {
      {folder.u8string(), true},
      {PathOf("present.txt"), true},
      {PathOf("Z\xC3\xBCrich \xE6\x97\xA5.log"), true},
      {PathOf("missing.txt"), false},
      {PathOf("missing/present.txt"), false},
      {"", false},
  };
  for (const Case& check : cases) {
    EXPECT_EQ(platform::FileAttributesReadable(check.path), check.readable) << check.path;
  }
}

TEST_F(FilesTest, AppendToFileCreatesThenAppends) {
  const std::string path = PathOf("Slidra-Receiver \xC3\xA9.log");
  ASSERT_TRUE(platform::AppendToFile(path, "first\r\n"));
  ASSERT_TRUE(platform::AppendToFile(path, "second\r\n"));
  ASSERT_TRUE(platform::AppendToFile(path, ""));
  EXPECT_EQ(Content(path), "first\r\nsecond\r\n");

  // Deleted between lines: the next line makes a new file.
  fs::remove(fs::u8path(path));
  ASSERT_TRUE(platform::AppendToFile(path, "third\r\n"));
  EXPECT_EQ(Content(path), "third\r\n");
}

TEST_F(FilesTest, AppendToFileFailsWhereNoFileCanBeMade) {
  EXPECT_FALSE(platform::AppendToFile(PathOf("missing/log.txt"), "line\r\n"));
  EXPECT_FALSE(platform::AppendToFile(folder.u8string(), "line\r\n"));
  EXPECT_FALSE(platform::FileAttributesReadable(PathOf("missing/log.txt")));
}

TEST_F(FilesTest, AppendStreamKeepsContentAndSharesTheFile) {
  const std::string path = PathOf("SlideRelay.log");
  ASSERT_TRUE(platform::AppendToFile(path, "earlier run\n"));

  platform::AppendStream stream;
  EXPECT_FALSE(stream.IsOpen());
  EXPECT_FALSE(stream.Write("not open\n"));
  ASSERT_TRUE(stream.Open(path));
  EXPECT_TRUE(stream.IsOpen());
  ASSERT_TRUE(stream.Write("one\n"));
  // Other writers and readers reach the file while the stream holds it.
  ASSERT_TRUE(platform::AppendToFile(path, "other writer\n"));
  ASSERT_TRUE(stream.Write("two\n"));
  EXPECT_EQ(Content(path), "earlier run\none\nother writer\ntwo\n");

  stream.Close();
  EXPECT_FALSE(stream.IsOpen());
  EXPECT_FALSE(stream.Write("closed\n"));
  EXPECT_FALSE(stream.Open(PathOf("missing/SlideRelay.log")));
  EXPECT_FALSE(stream.IsOpen());
}

TEST_F(FilesTest, TwoProcessesAppendingKeepWholeLines) {
  if (RunningUnderWine()) {
    GTEST_SKIP() << "Wine appends by writing at the file size it last saw (fstat, then pwrite), "
                    "so concurrent appends from two processes overwrite and tear lines there; "
                    "Windows appends atomically";
  }
  constexpr int kLines = 400;
  const std::string path = PathOf("shared.log");
  platform::Process byLine = platform::Process::StartHidden(
      "platform_core_child append \"" + path + "\" " + std::to_string(kLines) + " A file", "");
  platform::Process byStream = platform::Process::StartHidden(
      "platform_core_child append \"" + path + "\" " + std::to_string(kLines) + " B stream", "");
  ASSERT_TRUE(byLine.IsValid() && byStream.IsValid());
  ASSERT_TRUE(byLine.WaitForExit(kGenerousMilliseconds));
  ASSERT_TRUE(byStream.WaitForExit(kGenerousMilliseconds));
  ASSERT_EQ(byLine.ExitCode(), 0u);
  ASSERT_EQ(byStream.ExitCode(), 0u);

  std::istringstream lines(Content(path));
  const std::string body = " " + std::string(200, 'x') + "\r";
  std::map<char, int> nextIndex{{'A', 0}, {'B', 0}};
  std::string line;
  while (std::getline(lines, line)) {
    ASSERT_EQ(line.size(), 2 + 5 + body.size()) << line;
    const char writer = line[0];
    ASSERT_TRUE(writer == 'A' || writer == 'B') << line;
    EXPECT_EQ(std::stoi(line.substr(2, 5)), nextIndex[writer]) << line;
    EXPECT_EQ(line.substr(7), body);
    ++nextIndex[writer];
  }
  EXPECT_EQ(nextIndex['A'], kLines);
  EXPECT_EQ(nextIndex['B'], kLines);
}

}  // namespace
