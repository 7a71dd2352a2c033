// The open-file dialog: on posix zenity's answer (a stand-in zenity on the search path) and
// no dialog without zenity; on win32 the real dialog, cancelled as an operator would.
#include <gtest/gtest.h>

#include <string>

#include "platform/FileDialog.h"

#ifdef _WIN32
#include <windows.h>

#include <atomic>
#include <thread>

#include "platform/win32/WideString.h"
#else
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#endif

namespace {

const platform::OpenFileRequest kPdfRequest{
    "Select a PDF document", {{"PDF Documents (*.pdf)", "*.pdf"}, {"All Files (*.*)", "*.*"}}};

#ifndef _WIN32

// A fresh folder that becomes the whole search path while the test runs.
class SearchPathFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/platform-dialog-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder = pattern;
    const char* path = getenv("PATH");
    savedPath = path != nullptr ? path : "";
    setenv("PATH", folder.c_str(), 1);
  }
  void TearDown() override {
    setenv("PATH", savedPath.c_str(), 1);
    for (const char* file : {"/zenity", "/arguments"}) {
      unlink((folder + file).c_str());
    }
    rmdir(folder.c_str());
  }

  // A zenity that records its arguments, one a line, prints `output` and exits with `code`.
  void InstallZenity(const std::string& output, int code) {
    const std::string file = folder + "/zenity";
    std::ofstream script(file);
    script << "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"" << folder << "/arguments\"\nprintf '"
           << output << "'\nexit " << code << "\n";
    script.close();
    chmod(file.c_str(), 0700);
  }

  std::string RecordedArguments() const {
    std::ifstream file(folder + "/arguments");
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
  }

  std::string folder;
  std::string savedPath;
};

TEST_F(SearchPathFolder, WithoutZenityThereIsNoDialog) {
  EXPECT_EQ(platform::ShowOpenFileDialog(kPdfRequest), "");
}

TEST_F(SearchPathFolder, ZenityAnswerBecomesThePath) {
  struct Case {
    const char* label;
    std::string output;  // printf format of the stand-in
    int code;
    std::string expected;
  };
  const Case cases[] = {
      {"chosen, UTF-8 name", "/docs/r\xC3\xA9sum\xC3\xA9 1.pdf\\n", 0,
       "/docs/r\xC3\xA9sum\xC3\xA9 1.pdf"},
      {"chosen, no trailing newline", "/docs/a.pdf", 0, "/docs/a.pdf"},
      {"cancelled", "", 1, ""},
      {"failed after printing", "/docs/a.pdf\\n", 255, ""},
      {"empty answer", "\\n", 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    InstallZenity(c.output, c.code);
    EXPECT_EQ(platform::ShowOpenFileDialog(kPdfRequest), c.expected);
  }
  EXPECT_EQ(RecordedArguments(),
            "--file-selection\n"
            "--title=Select a PDF document\n"
            "--file-filter=PDF Documents (*.pdf) | *.pdf\n"
            "--file-filter=All Files (*.*) | *.*\n");
}

#else

// Cancels the dialog titled `title` until `done` is set.
void CancelDialogs(const std::wstring& title, const std::atomic<bool>& done) {
  while (!done.load()) {
    HWND dialog = FindWindowW(nullptr, title.c_str());
    if (dialog != nullptr) {
      PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
    }
    Sleep(50);
  }
}

TEST(Win32FileDialog, CancelledDialogGivesNoPath) {
  platform::OpenFileRequest request = kPdfRequest;
  request.title =
      "Select a PDF document (platform test " + std::to_string(GetCurrentProcessId()) + ")";
  std::atomic<bool> done{false};
  std::thread canceller(CancelDialogs, platform::WideFromUtf8(request.title), std::cref(done));
  const std::string path = platform::ShowOpenFileDialog(request);
  done.store(true);
  canceller.join();
  EXPECT_EQ(path, "");
}

#endif

}  // namespace
