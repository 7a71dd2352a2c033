// platform::Module for real: loading the host's fixtures by path, a system library by name,
// symbols, and the files of the modules that hold an address.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/Module.h"

namespace {

// Compares the files themselves, not the path texts, so different spellings of one path still
// match. With the error_code overload, a missing file gives false and throws nothing.
bool SameFile(const std::string& a, const std::string& b) {
  std::error_code error;
  return std::filesystem::equivalent(std::filesystem::u8path(a), std::filesystem::u8path(b), error);
}

TEST(Module, LoadsByPathAndFindsExportedSymbolsOnly) {
  std::string error;
  platform::Module module = platform::Module::LoadByPath(PROBE_PLUGIN, &error);
  ASSERT_TRUE(module.IsLoaded()) << error;
  EXPECT_NE(module.Symbol("plugMain"), nullptr);
  EXPECT_EQ(module.Symbol("NoSuchExport"), nullptr);

  platform::Module moved = std::move(module);
  // The moved-from module must read as unloaded, so that one object alone owns the library and
  // releases it.
  EXPECT_FALSE(module.IsLoaded());
  EXPECT_NE(moved.Symbol("SetLogCallback"), nullptr);
  moved.Release();
  EXPECT_FALSE(moved.IsLoaded());
  // After release a lookup has to give null, not an address in a library that was let go.
  EXPECT_EQ(moved.Symbol("plugMain"), nullptr);
}

TEST(Module, ReportsWhyALoadFailed) {
  // An absent file and an empty path both have to fail and leave a reason in the error text.
  for (const std::string& path :
       {std::string(TEST_OUTPUT_DIR "/host_fixtures/absent.bin"), std::string()}) {
    std::string error;
    EXPECT_FALSE(platform::Module::LoadByPath(path, &error).IsLoaded()) << path;
    EXPECT_FALSE(error.empty()) << path;
  }
}

TEST(Module, LoadsASystemLibraryByBareName) {
#ifdef _WIN32
  const char* name = "kernel32.dll";
#else
  const char* name = "libm.so.6";
#endif
  std::string error;
  EXPECT_TRUE(platform::Module::LoadByName(name, &error).IsLoaded()) << error;
  EXPECT_FALSE(platform::Module::LoadByName("no-such-library-anywhere", &error).IsLoaded());
}

TEST(Module, NamesTheFileOfTheModuleHoldingAnAddress) {
  platform::Module module = platform::Module::LoadByPath(PROBE_PLUGIN);
  ASSERT_TRUE(module.IsLoaded());
  // The address of an exported function lies inside the plug-in's image, so it has to lead back to
  // the file that was loaded.
  const std::string pluginFile = platform::ModuleFileContaining(module.Symbol("plugMain"));
  EXPECT_TRUE(SameFile(pluginFile, PROBE_PLUGIN)) << pluginFile;
  EXPECT_TRUE(std::filesystem::u8path(pluginFile).is_absolute()) << pluginFile;

  const std::string executable = platform::ExecutableFile();
  // The stem leaves out an extension such as .exe, so one expectation serves each platform.
  // Renaming the test program breaks it.
  EXPECT_EQ(std::filesystem::u8path(executable).stem().u8string(), "host_tests") << executable;
  // Static storage puts the variable in the program's own image; a local on the stack would belong
  // to no module file.
  static const int inThisProgram = 0;
  EXPECT_TRUE(SameFile(platform::ModuleFileContaining(&inThisProgram), executable));
  EXPECT_EQ(platform::ModuleFileContaining(nullptr), "");
}

}  // namespace
