// "pdfium.dll" from the system's library search path when none lies beside the plug-in, and
// the one beside the plug-in before the one on the search path. ctest puts the test engine's
// folder on the search path (LD_LIBRARY_PATH); on Windows the test adds it to PATH itself.
#include <string>

#include "tests/fixtures/Fixtures.h"
#include "tests/pdf_source/PagoraTestSupport.h"

#if defined(_WIN32)
#include <windows.h>

#include "platform/win32/WideString.h"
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
#endif
    PagoraTest::SetUp();
  }
};

int InitLibraryCallsOf(const platform::Module& engine) {
  const auto counter = reinterpret_cast<int (*)()>(engine.Symbol("TestEngine_InitLibraryCalls"));
  return counter != nullptr ? counter() : -1;
}

// Loaded by full path: the very module the search found, when that one is loaded.
platform::Module SearchPathEngine() {
  return platform::Module::LoadByPath(std::string(SEARCH_PATH_ENGINE_DIR) + "/pdfium.dll");
}

TEST_F(PagoraSearchPath, EngineOnTheSearchPathServesWhenNoneLiesBesideThePlugin) {
  ASSERT_NE(Load(Folder::NoEngine), nullptr);
  auto instance = Instantiate(64, 64);
  ASSERT_NE(instance, nullptr);
  ASSERT_TRUE(instance->SetText("PDF File", fixtures::kRects.path));
  const size_t mark = LogSize();
  ASSERT_TRUE(instance->ProcessFrame());
  EXPECT_EQ(LogFrom(mark), Lines{"Pagora: PDF opened successfully."});
  EXPECT_EQ(InitLibraryCallsOf(SearchPathEngine()), 1);
}

TEST_F(PagoraSearchPath, EngineBesideThePluginComesFirst) {
  const platform::Module searchPathEngine = SearchPathEngine();
  const EngineCounters beside(Folder::PaddedStride);
  ASSERT_NE(Load(Folder::PaddedStride), nullptr);
  auto instance = Instantiate(64, 64);
  ASSERT_NE(instance, nullptr);
  ASSERT_TRUE(instance->SetText("PDF File", fixtures::kRects.path));
  ASSERT_TRUE(instance->ProcessFrame());
  EXPECT_EQ(beside.InitLibraryCalls(), 1);
  EXPECT_EQ(InitLibraryCallsOf(searchPathEngine), 0);
}

}  // namespace
}  // namespace pagora_test
