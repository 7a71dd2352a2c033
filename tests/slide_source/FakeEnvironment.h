// The back-end the logic tests give Slidra: a tick, foreground and keys the test sets, a
// folder of the test's choosing (and a fallback for its logs), and a loader that hands out the
// test's library object (or fails the way a broken library does).
#pragma once

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "shared/SpoutInterface.h"
#include "slide_source/LogFolder.h"
#include "slide_source/SlidraEnvironment.h"

namespace slidra_test {

class FakeKeys final : public KeySource {
 public:
  bool IsDown(int virtualKey) const override { return down.count(virtualKey) != 0; }
  std::set<int> down;
};

// How the fake loader answers for "SpoutLibrary.dll".
enum class SpoutLoading { Object, FileMissing, ExportMissing, NullObject };

class FakeEnvironment final : public SlidraEnvironment {
 public:
  explicit FakeEnvironment(std::string folder) : folder(std::move(folder)) {}

  uint64_t TickMilliseconds() override { return tick; }
  bool IsHostForeground() override {
    ++foregroundQueries;
    return hostInFront;
  }
  const KeySource& Keys() override { return keys; }
  std::string PluginFolder() override { return folder; }
  // Chosen as the plug-in chooses, from `folder` and `userFolder`, at the first call.
  std::string LogFolder() override {
    if (!logFolder) {
      logFolder = std::make_unique<LogFolderChoice>(folder, [this] { return userFolder; });
    }
    return logFolder->Folder();
  }
  std::unique_ptr<LoadedLibrary> LoadLibrary(const std::string& path) override;
  SharedDiagnostics& Diagnostics() override { return diagnostics; }

  uint64_t tick = 1000000;
  bool hostInFront = true;
  int foregroundQueries = 0;
  FakeKeys keys;
  std::string folder;
  // The fallback for the logs when `folder` cannot be written; "" when there is none.
  std::string userFolder;
  std::unique_ptr<LogFolderChoice> logFolder;
  SpoutLoading loading = SpoutLoading::Object;
  SpoutObject* spout = nullptr;  // what GetSpout hands out
  std::vector<std::string> loadedPaths;
  SharedDiagnostics diagnostics;
};

namespace detail {

inline SpoutObject*& HandedOut() {
  static SpoutObject* object = nullptr;
  return object;
}

inline SpoutObject* SPOUT_CALL FakeGetSpout() {
  return HandedOut();
}

class FakeLibrary final : public LoadedLibrary {
 public:
  explicit FakeLibrary(bool exports) : exports(exports) {}
  void* Symbol(const char* name) const override {
    return exports && std::string(name) == "GetSpout" ? reinterpret_cast<void*>(&FakeGetSpout)
                                                      : nullptr;
  }

 private:
  bool exports;
};

}  // namespace detail

inline std::unique_ptr<LoadedLibrary> FakeEnvironment::LoadLibrary(const std::string& path) {
  loadedPaths.push_back(path);
  switch (loading) {
    case SpoutLoading::FileMissing:
      // The real loader, on a folder that holds no such library.
      return SystemEnvironment().LoadLibrary(path);
    case SpoutLoading::ExportMissing:
      return std::make_unique<detail::FakeLibrary>(false);
    case SpoutLoading::NullObject:
      detail::HandedOut() = nullptr;
      return std::make_unique<detail::FakeLibrary>(true);
    case SpoutLoading::Object:
      break;
  }
  detail::HandedOut() = spout;
  return std::make_unique<detail::FakeLibrary>(true);
}

}  // namespace slidra_test
