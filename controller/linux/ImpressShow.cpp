#include "controller/linux/ImpressShow.h"

#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>
#include <vector>

#include "controller/CommandLineQuoting.h"
#include "controller/linux/ChildProcesses.h"
#include "platform/posix/SearchPath.h"

namespace show_controller {
namespace {

constexpr uint32_t kAfterTermMilliseconds = 2000;
constexpr uint32_t kAfterKillMilliseconds = 1000;

// Sets a variable for the scope (the child inherits the environment at its start).
class ScopedEnvironment {
 public:
  ScopedEnvironment(const char* name, const std::string& value) : name(name) {
    if (const char* current = std::getenv(name)) previous = current;
    setenv(name, value.c_str(), 1);
  }
  ~ScopedEnvironment() {
    if (previous) {
      setenv(name, previous->c_str(), 1);
    } else {
      unsetenv(name);
    }
  }
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

 private:
  const char* name;
  std::optional<std::string> previous;
};

// Turns the slide pane off in the new profile: its preview timer can starve a show that
// starts right after the load.
bool WriteProfileSettings(const std::string& profile) {
  std::error_code failure;
  std::filesystem::create_directories(profile + "/user", failure);
  std::ofstream settings(profile + "/user/registrymodifications.xcu");
  settings << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<oor:items xmlns:oor=\"http://openoffice.org/2001/registry\" "
              "xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" "
              "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\n"
              "<item oor:path=\"/org.openoffice.Office.Impress/MultiPaneGUI/SlideSorterBar/"
              "Visible\"><prop oor:name=\"ImpressView\" oor:op=\"fuse\"><value>false</value>"
              "</prop></item>\n"
              "</oor:items>\n";
  settings.close();
  return !settings.fail();
}

}  // namespace

std::string FileUrl(const std::string& path) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string url = "file://";
  for (const unsigned char c : path) {
    if (std::isalnum(c) || c == '/' || c == '-' || c == '.' || c == '_' || c == '~') {
      url += static_cast<char>(c);
    } else {
      url += '%';
      url += kHex[c >> 4];
      url += kHex[c & 15];
    }
  }
  return url;
}

std::string FindImpress() {
  return platform::FindOnSearchPath("soffice");
}

ImpressShow::~ImpressShow() {
  End(0);
}

bool ImpressShow::Start(const std::string& soffice, const std::string& deck, std::string* error) {
  std::error_code failure;
  const std::filesystem::path base = std::filesystem::temp_directory_path(failure);
  std::string pattern = (failure ? std::filesystem::path("/tmp") : base) / "slidra-show-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) {
    *error = "No private folder for LibreOffice could be made in " + base.string() + ".";
    return false;
  }
  folder = pattern;
  const std::filesystem::path source = std::filesystem::u8path(deck);
  const std::filesystem::path copy = std::filesystem::path(folder) / source.filename();
  if (!std::filesystem::copy_file(source, copy, failure)) {
    *error = "The presentation could not be copied for the show: " + deck + " (" +
             failure.message() + ").";
    return false;
  }

  deckCopy = copy.u8string();
  const std::string profile = folder + "/profile";
  if (!WriteProfileSettings(profile)) {
    *error = "No profile for LibreOffice could be written in " + folder + ".";
    return false;
  }
  // The private folder's name is unique: the office's API pipe is named after it.
  pipeName = std::filesystem::path(folder).filename().string();

  // Without a client touching it, the show does not repaint on an idle Xvfb; this makes
  // LibreOffice repaint at once (and costs nothing on a real display).
  const ScopedEnvironment repaint("SAL_HIGHPRIORITY_REPAINT", "1");
  const ScopedEnvironment temporary("TMPDIR", folder);
  const std::string commandLine =
      controller::QuotedArgument(soffice) + " " +
      controller::QuotedArgument("-env:UserInstallation=" + FileUrl(profile)) +
      " --invisible --norestore --nologo --nodefault --nolockcheck " +
      controller::QuotedArgument("--accept=pipe,name=" + pipeName + ";urp;");
  // A group of its own, named by its id: oosplash and soffice.bin are then told apart from the
  // relay, and End ends them together.
  process = platform::Process::StartHidden(commandLine, folder, platform::ProcessScope::Tree);
  if (!process.IsValid()) {
    *error = "LibreOffice could not be started: " + soffice + ".";
    return false;
  }
  group = static_cast<pid_t>(process.Id());
  return true;
}

bool ImpressShow::IsRunning() {
  // Without a group a wait below would collect the relay, a child of ours in our own group.
  if (group <= 0) return false;
  // Collects the first process once it has ended, so that only live members keep the group.
  process.IsRunning();
  // soffice.bin outlives oosplash and becomes this process's child (a subreaper): collect it.
  while (waitpid(-group, nullptr, WNOHANG) > 0) {
  }
  return GroupAlive(group);
}

bool ImpressShow::WaitUntilEnded(uint32_t milliseconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  while (IsRunning()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

void ImpressShow::NoteSockets() {
  if (group <= 0) return;
  for (const std::string& socket : BoundSocketsOf(group)) sockets.insert(socket);
}

void ImpressShow::End(uint32_t graceMilliseconds) {
  NoteSockets();
  if (!WaitUntilEnded(graceMilliseconds)) {
    kill(-group, SIGTERM);
    if (!WaitUntilEnded(kAfterTermMilliseconds)) {
      kill(-group, SIGKILL);
      WaitUntilEnded(kAfterKillMilliseconds);
    }
  }
  if (!IsRunning()) {
    for (const std::string& socket : sockets) unlink(socket.c_str());
    sockets.clear();
  }
  process.Close();
  group = 0;
  if (!folder.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    folder.clear();
  }
}

}  // namespace show_controller
