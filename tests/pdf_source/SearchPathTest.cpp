// "pdfium.dll" only from the plug-in's own folder: one on the system's library search path or
// in the host's current folder is never loaded. ctest puts the test engine's folder on the
// search path (LD_LIBRARY_PATH); on Windows the test adds it to PATH itself, and the test makes
// it the current folder on both.
#include <string>

#include "stand-ins/test-engine/TestEngines.h"
#include "tests/fixtures/Fixtures.h"
#include "tests/pdf_source/PagoraTestSupport.h"

#if defined(_WIN32)
#include <windows.h>

#include "platform/win32/WideString.h"
#else
#include <limits.h>
#include <unistd.h>
#endif

namespace pagora_test {
namespace {

class PagoraSearchPath : public PagoraTest {
 public:
  void SetUp() override {
#if defined(_WIN32)
    const std::wstring folder = platform::WideFromUtf8(SEARCH_PATH_ENGINE_DIR);
    wchar_t old[32768] = {};
    GetEnvironmentVariableW(L"PATH", old, 32768);
    SetEnvironmentVariableW(L"PATH", (folder + L";" + old).c_str());
    wchar_t current[32768] = {};
    GetCurrentDirectoryW(32768, current);
    previousFolder = current;
    SetCurrentDirectoryW(folder.c_str());
#else
    char current[PATH_MAX] = {};
    if (getcwd(current, sizeof current) != nullptr) previousFolder = current;
    ASSERT_EQ(chdir(SEARCH_PATH_ENGINE_DIR), 0);
#endif
    PagoraTest::SetUp();
  }

  void TearDown() override {
    PagoraTest::TearDown();
#if defined(_WIN32)
    SetCurrentDirectoryW(previousFolder.c_str());
#else
    if (!previousFolder.empty() && chdir(previousFolder.c_str()) != 0) ADD_FAILURE();
#endif
  }

 private:
#if defined(_WIN32)
  std::wstring previousFolder;
#else
  std::string previousFolder;
#endif
};

TEST_F(PagoraSearchPath, EngineOnTheSearchPathOrInTheCurrentFolderIsNotLoaded) {
  const EngineCounters engines{};
  ASSERT_NE(Load(Folder::NoEngine), nullptr);
  auto instance = Instantiate(64, 64);
  ASSERT_NE(instance, nullptr);
  ASSERT_TRUE(instance->SetText("PDF File", fixtures::kRects.path));
  const size_t mark = LogSize();
  ASSERT_TRUE(Eventually([&] { return instance->ProcessFrame() && LogSize() > mark; }));
  EXPECT_EQ(LogFrom(mark), Lines{"Pagora: pdfium.dll could not be loaded beside the plugin. "
                                 "Cause: it is not there."});
  EXPECT_EQ(engines.InitLibraryCalls(), 0);
}

TEST_F(PagoraSearchPath, EngineBesideThePluginIsTheOneLoaded) {
  const EngineCounters engines{};
  ASSERT_NE(Load(Folder::PaddedStride), nullptr);
  auto instance = Instantiate(64, 64);
  ASSERT_NE(instance, nullptr);
  ASSERT_TRUE(instance->SetText("PDF File", fixtures::kRects.path));
  ASSERT_TRUE(instance->ProcessFrame());
  EXPECT_EQ(engines.InitLibraryCalls(), 1);
  // The padded variant lies beside the plug-in; the one on the search path pads nothing.
  EXPECT_EQ(engines.LastInitialisedPadding(), test_engines::kRowPadding);
}

}  // namespace
}  // namespace pagora_test
