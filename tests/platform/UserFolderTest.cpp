// The user's state folder for real: found, made with its parents, and the same on a second call;
// on posix the XDG rules for $XDG_STATE_HOME and $HOME.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "platform/Process.h"
#include "platform/UserFolder.h"

namespace {

namespace fs = std::filesystem;

const std::string kName =
    "Presentation Sources test " + std::to_string(platform::CurrentProcessId());

bool EndsInSeparator(const std::string& path) {
  return !path.empty() && (path.back() == '\\' || path.back() == '/');
}

TEST(UserFolderTest, TheNamedFolderIsMadeOnceAndFoundAgain) {
  const std::string folder = platform::UserStateFolder(kName);
  ASSERT_TRUE(EndsInSeparator(folder)) << folder;
  EXPECT_TRUE(fs::is_directory(fs::u8path(folder))) << folder;
  EXPECT_EQ(platform::UserStateFolder(kName), folder);
  const fs::path made = fs::u8path(folder.substr(0, folder.size() - 1));
  EXPECT_EQ(made.filename().u8string(), kName);
  std::error_code ignored;
  fs::remove(made, ignored);
}

#ifndef _WIN32
// Sets an environment variable for one scope (unset when `value` is nothing).
class ScopedEnvironment {
 public:
  ScopedEnvironment(const char* name, std::optional<std::string> value) : name(name) {
    if (const char* old = std::getenv(name)) previous = old;
    if (value) {
      setenv(name, value->c_str(), 1);
    } else {
      unsetenv(name);
    }
  }
  ~ScopedEnvironment() {
    if (previous) {
      setenv(name, previous->c_str(), 1);
    } else {
      unsetenv(name);
    }
  }

 private:
  const char* name;
  std::optional<std::string> previous;
};

TEST(UserFolderTest, PosixFollowsTheXdgRules) {
  const fs::path root = fs::temp_directory_path() / ("user-folder-" + kName);
  fs::remove_all(root);
  const struct {
    std::optional<std::string> stateHome;
    std::string home;
    std::string expected;  // "" for no folder
  } cases[] = {
      // An absolute $XDG_STATE_HOME, made with its parents.
      {(root / "state" / "deep").string(), (root / "home").string(),
       (root / "state" / "deep" / "Slidra").string() + "/"},
      // Unset, empty or relative: ~/.local/state.
      {std::nullopt, (root / "home").string(), (root / "home/.local/state/Slidra").string() + "/"},
      {std::string(), (root / "home").string(), (root / "home/.local/state/Slidra").string() + "/"},
      {std::string("relative/state"), (root / "home").string(),
       (root / "home/.local/state/Slidra").string() + "/"},
      // No usable home either.
      {std::nullopt, "relative-home", ""},
  };
  for (const auto& entry : cases) {
    SCOPED_TRACE(entry.stateHome.value_or("(unset)") + " home=" + entry.home);
    ScopedEnvironment stateHome("XDG_STATE_HOME", entry.stateHome);
    ScopedEnvironment home("HOME", entry.home);
    EXPECT_EQ(platform::UserStateFolder("Slidra"), entry.expected);
    if (!entry.expected.empty()) {
      EXPECT_TRUE(fs::is_directory(entry.expected));
    }
  }
  // A file in the folder's place is no folder.
  {
    ScopedEnvironment stateHome("XDG_STATE_HOME", (root / "files").string());
    fs::create_directories(root / "files");
    std::ofstream(root / "files" / "Slidra") << "not a folder";
    EXPECT_EQ(platform::UserStateFolder("Slidra"), "");
  }
  fs::remove_all(root);
}
#endif

}  // namespace
