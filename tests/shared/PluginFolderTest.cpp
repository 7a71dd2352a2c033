// The plug-in folder is the folder of the module that linked the shared foundations.
#include <gtest/gtest.h>

#include <string>

#include "platform/Module.h"
#include "shared/PluginFolder.h"

namespace {

using ProbeFunc = bool (*)(char* out, size_t capacity);

std::string FolderOf(const std::string& file) {
  return file.substr(0, file.find_last_of("\\/") + 1);
}

TEST(PluginFolder, IsTheFolderOfTheExecutableThatLinksIt) {
  const std::string executable = platform::ExecutableFile();
  ASSERT_NE(executable.find_last_of("\\/"), std::string::npos) << executable;
  EXPECT_EQ(PluginFolder(), FolderOf(executable));
}

TEST(PluginFolder, IsTheFolderOfTheLoadedModuleNotOfTheHostProgram) {
  const std::string testsFolder = FolderOf(platform::ExecutableFile());
  const char separator = testsFolder.back();
  const std::string probeFolder = testsFolder + "probe" + separator;
  std::string error;
  platform::Module probe = platform::Module::LoadByPath(probeFolder + PROBE_MODULE_NAME, &error);
  ASSERT_TRUE(probe.IsLoaded()) << probeFolder + PROBE_MODULE_NAME << ": " << error;
  auto probeFolderOf = reinterpret_cast<ProbeFunc>(probe.Symbol("ProbePluginFolder"));
  ASSERT_NE(probeFolderOf, nullptr);
  char folder[4096] = {};
  ASSERT_TRUE(probeFolderOf(folder, sizeof folder));
  EXPECT_EQ(std::string(folder), probeFolder);
}

}  // namespace
