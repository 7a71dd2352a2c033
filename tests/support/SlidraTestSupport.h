// What the slide show source's tests share (tests/slide_source, tests/pipeline): the host log
// captured, a work folder for the controller's run-time files, the test controller in the
// controller's place, the receiver log read back, and bounded waits.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ffgl/FFGLAbi.h"
#include "ffgl/LogSlot.h"
#include "platform/Module.h"
#include "platform/Process.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace slidra_test {

constexpr auto kGenerousWait = std::chrono::seconds(30);

// Calls `condition` until it holds or the wait runs out.
inline bool Eventually(const std::function<bool()>& condition,
                       std::chrono::milliseconds limit = kGenerousWait) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// The remote keys by Windows virtual-key code.
constexpr int kPageDown = 0x22;
constexpr int kRightArrow = 0x27;
constexpr int kPageUp = 0x21;
constexpr int kLeftArrow = 0x25;

// ---- Folders -------------------------------------------------------------------------------

inline char Separator() {
  const std::string executable = platform::ExecutableFile();
  const size_t end = executable.find_last_of("\\/");
  return end == std::string::npos ? '/' : executable[end];
}

// "<build>/tests/" (with separator), found from the running test program.
inline std::string TestsFolder() {
  const std::string executable = platform::ExecutableFile();
  std::string folder = executable.substr(0, executable.find_last_of("\\/") + 1);
  // Programs in a folder of their own below tests/ (the host named arena.exe).
  if (folder.size() > 1) {
    const size_t parent = folder.find_last_of("\\/", folder.size() - 2);
    const std::string last = folder.substr(parent + 1, folder.size() - parent - 2);
    if (last != "tests") folder = folder.substr(0, parent + 1);
  }
  return folder;
}

inline std::string DeliveryFolder() {
  const std::string tests = TestsFolder();
  const size_t parent = tests.find_last_of("\\/", tests.size() - 2);
  return tests.substr(0, parent + 1) + "bin" + Separator();
}

inline std::string ControllerFolder() {
  return TestsFolder() + "controller-bin";
}

// The folder the real plug-in is loaded from by the host tests. Windows: the delivery folder
// (PowerShell comes from the system folder). Linux: the plug-in folder the build lays out for
// the tests, the delivery folder's files with the test controller as the controller.
inline std::string PluginUnderTestFolder() {
#ifdef _WIN32
  return DeliveryFolder();
#else
  return TestsFolder() + "slidra-plugin/";
#endif
}

// A fresh folder below <build>/tests/slidra-work/, removed with everything in it.
class WorkFolder {
 public:
  explicit WorkFolder(const std::string& what) {
    static int counter = 0;
    path = TestsFolder() + "slidra-work" + Separator() + what + "-" +
           std::to_string(platform::CurrentProcessId()) + "-" + std::to_string(++counter) +
           Separator();
    std::error_code ignored;
    std::filesystem::remove_all(std::filesystem::u8path(path), ignored);
    std::filesystem::create_directories(std::filesystem::u8path(path));
  }
  ~WorkFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(std::filesystem::u8path(path), ignored);
  }
  WorkFolder(const WorkFolder&) = delete;
  WorkFolder& operator=(const WorkFolder&) = delete;

  // Ends in its separator, as the plug-in folder does.
  const std::string& Path() const { return path; }
  void Write(const std::string& name, const std::string& bytes = "") const {
    std::ofstream(std::filesystem::u8path(path + name), std::ios::binary) << bytes;
  }
  void Remove(const std::string& name) const {
    std::error_code ignored;
    std::filesystem::remove(std::filesystem::u8path(path + name), ignored);
  }

 private:
  std::string path;
};

// The controller the plug-in starts from its folder: the script PowerShell runs on Windows,
// the native program on Linux.
#ifdef _WIN32
constexpr char kControllerFile[] = "Start-ShowController.ps1";
#else
constexpr char kControllerFile[] = "Start-ShowController";
#endif

inline const std::vector<std::string>& RuntimeFiles() {
  static const std::vector<std::string> files = {kControllerFile, "SlideRelay.exe",
                                                 "SpoutLibrary.dll", "Spout.dll", "SpoutDX.dll"};
  return files;
}

inline std::string ReadFile(const std::string& path) {
  std::ifstream file(std::filesystem::u8path(path), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// The lines of a text file without their line ends.
inline std::vector<std::string> ReadLines(const std::string& path) {
  std::vector<std::string> lines;
  std::istringstream text(ReadFile(path));
  for (std::string line; std::getline(text, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// The messages of the receiver log in `folder`: each line without its stamp.
inline std::vector<std::string> ReceiverLogMessages(const std::string& folder) {
  std::vector<std::string> messages;
  for (const std::string& line : ReadLines(folder + "Slidra-Receiver.log")) {
    const size_t stampEnd = line.find("] ");
    messages.push_back(stampEnd == std::string::npos ? line : line.substr(stampEnd + 2));
  }
  return messages;
}

inline size_t CountStartingWith(const std::vector<std::string>& lines, const std::string& start) {
  size_t count = 0;
  for (const std::string& line : lines) count += line.rfind(start, 0) == 0 ? 1 : 0;
  return count;
}

inline size_t CountEqual(const std::vector<std::string>& lines, const std::string& text) {
  size_t count = 0;
  for (const std::string& line : lines) count += line == text ? 1 : 0;
  return count;
}

// ---- Environment variables and the test controller ------------------------------------------

inline void SetVariable(const std::string& name, const std::string& value) {
#ifdef _WIN32
  _putenv_s(name.c_str(), value.c_str());
#else
  setenv(name.c_str(), value.c_str(), 1);
#endif
}

inline void ClearVariable(const std::string& name) {
#ifdef _WIN32
  _putenv_s(name.c_str(), "");
#else
  unsetenv(name.c_str());
#endif
}

// Sets a variable for the scope, for the controllers started meanwhile; the previous value
// comes back afterwards.
class ScopedVariable {
 public:
  ScopedVariable(std::string name, const std::string& value) : name(std::move(name)) {
    if (const char* current = std::getenv(this->name.c_str())) {
      hadValue = true;
      previous = current;
    }
    SetVariable(this->name, value);
  }
  ~ScopedVariable() {
    if (hadValue) {
      SetVariable(name, previous);
    } else {
      ClearVariable(name);
    }
  }
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  std::string name;
  bool hadValue = false;
  std::string previous;
};

// Puts a run-time file into a plug-in folder of a test: the test controller in the
// controller's place on Linux (the plug-in starts it from there), an empty file otherwise.
inline void PlaceRuntimeFile(const WorkFolder& folder, const std::string& file) {
  std::error_code ignored;
#ifndef _WIN32
  if (file == kControllerFile) {
    std::filesystem::create_symlink(ControllerFolder() + "/" + kControllerFile,
                                    folder.Path() + file, ignored);
    return;
  }
#endif
  // The built relay, which the plug-in also starts as its controller's guard.
  if (file == "SlideRelay.exe") {
    std::filesystem::copy_file(std::filesystem::u8path(DeliveryFolder() + file),
                               std::filesystem::u8path(folder.Path() + file),
                               std::filesystem::copy_options::overwrite_existing, ignored);
    if (!ignored) return;
  }
  folder.Write(file);
}

#ifdef _WIN32
// True when both files hold the same bytes.
inline bool SameContent(const std::filesystem::path& first, const std::filesystem::path& second) {
  std::ifstream a(first, std::ios::binary);
  std::ifstream b(second, std::ios::binary);
  if (!a || !b) return false;
  return std::equal(std::istreambuf_iterator<char>(a), std::istreambuf_iterator<char>(),
                    std::istreambuf_iterator<char>(b), std::istreambuf_iterator<char>());
}

// Where the plug-in starts Windows PowerShell from.
inline std::filesystem::path SystemPowerShellFile() {
  return std::filesystem::u8path(
      platform::SystemProgramFile("WindowsPowerShell\\v1.0\\powershell.exe"));
}
#endif

// Makes the test controller the one the plug-in starts, once per process. Windows: the plug-in
// starts PowerShell only from the system folder, so the test controller is installed there (in
// the tests' own Wine prefix), told where the build's library lies, and kept off the search
// path. Linux: the plug-in starts the controller from its own folder.
inline void UseTestController() {
  static const bool done = [] {
#ifdef _WIN32
    namespace fs = std::filesystem;
    const fs::path built = fs::u8path(ControllerFolder() + "\\powershell.exe");
    const fs::path installed = SystemPowerShellFile();
    if (!SameContent(built, installed)) {
      // Test programs run side by side: each copies to a name of its own and moves it into
      // place; one that loses the race finds the same bytes there.
      std::error_code ignored;
      fs::create_directories(installed.parent_path(), ignored);
      fs::path copy = installed;
      copy += "." + std::to_string(platform::CurrentProcessId());
      fs::copy_file(built, copy, fs::copy_options::overwrite_existing, ignored);
      if (!MoveFileExW(copy.c_str(), installed.c_str(), MOVEFILE_REPLACE_EXISTING)) {
        fs::remove(copy, ignored);
      }
    }
    SetVariable("SLIDRA_TEST_DELIVERY_FOLDER", DeliveryFolder());
#endif
    return true;
  }();
  (void)done;
}

// The lines the test controller recorded (start, slide changes, end).
inline size_t ControllerStarts(const std::string& recordPath) {
  return CountStartingWith(ReadLines(recordPath), "start ");
}

// True once the process of this id has ended (it may not have been collected yet).
inline bool ProcessEnded(uint32_t pid) {
#ifdef _WIN32
  HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, pid);
  if (process == nullptr) return true;
  const bool ended = WaitForSingleObject(process, 0) == WAIT_OBJECT_0;
  CloseHandle(process);
  return ended;
#else
  // A process that ends while its stat is read fails the read (ESRCH): it has ended.
  std::string stat;
  try {
    stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
  } catch (const std::exception&) {
    return true;
  }
  const size_t close = stat.rfind(')');
  return stat.empty() || close == std::string::npos || close + 2 >= stat.size() ||
         stat[close + 2] == 'Z' || stat[close + 2] == 'X';
#endif
}

// The controller id from "Controller launched. PID=<id>; ..."; 0 when there is no such line.
inline uint32_t LaunchedPid(const std::vector<std::string>& messages, size_t which = 0) {
  const std::string start = "Controller launched. PID=";
  for (const std::string& message : messages) {
    if (message.rfind(start, 0) != 0) continue;
    if (which-- == 0) return static_cast<uint32_t>(std::stoul(message.substr(start.size())));
  }
  return 0;
}

// ---- Host log -----------------------------------------------------------------------------

// The module's host log slot pointed at a list for the scope of one test.
class HostLogCapture {
 public:
  HostLogCapture() {
    Lines().clear();
    ffgl::StoreLogCallback(&Receive);
  }
  ~HostLogCapture() { ffgl::StoreLogCallback(nullptr); }
  HostLogCapture(const HostLogCapture&) = delete;
  HostLogCapture& operator=(const HostLogCapture&) = delete;

  std::vector<std::string> Messages() const {
    std::lock_guard<std::mutex> lock(Mutex());
    return Lines();
  }
  size_t Count(const std::string& message) const { return CountEqual(Messages(), message); }

 private:
  static void FF_CALL Receive(char* text) {
    std::lock_guard<std::mutex> lock(Mutex());
    Lines().push_back(text);
  }
  static std::vector<std::string>& Lines() {
    static std::vector<std::string> lines;
    return lines;
  }
  static std::mutex& Mutex() {
    static std::mutex mutex;
    return mutex;
  }
};

}  // namespace slidra_test
