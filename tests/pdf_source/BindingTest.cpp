// The process-wide PDFium binding seen through the test engine's counters: one load and one
// initialisation for all instances, kept until the last instance that used it is gone.
#include <fstream>
#include <sstream>
#include <string>

#include "tests/fixtures/Fixtures.h"
#include "tests/pdf_source/PagoraTestSupport.h"

namespace pagora_test {
namespace {

using PagoraBinding = PagoraTest;

const std::string kCannotRender = "Pagora: could not render the selected PDF page.";

TEST_F(PagoraBinding, InstancesShareOneLoadUntilTheLastUserLeaves) {
  const EngineCounters engine(Folder::TestEngine);
  ASSERT_TRUE(engine.IsLoaded());
  auto first = Instantiate(200, 200);
  auto second = Instantiate(200, 200);
  ASSERT_TRUE(first && second);
  const std::string pages = FourColourPages();
  ASSERT_TRUE(first->SetText("PDF File", fixtures::kRects.path));
  ASSERT_TRUE(second->SetText("PDF File", pages));
  ASSERT_TRUE(second->SetValue("Display Mode", 2));
  ASSERT_TRUE(first->ProcessFrame());
  ASSERT_TRUE(second->ProcessFrame());
  EXPECT_EQ(engine.InitLibraryCalls(), 1);
  EXPECT_EQ(engine.LiveDocuments(), 2);

  // The first one leaves: the second's document and the library stay usable.
  ASSERT_TRUE(first->Deinstantiate());
  EXPECT_TRUE(Eventually([&] { return engine.LiveDocuments() == 1; }));
  EXPECT_EQ(engine.DestroyLibraryCalls(), 0);
  ASSERT_TRUE(second->SetValue("Page", 3));
  const size_t mark = LogSize();
  ASSERT_TRUE(second->ProcessFrame());
  EXPECT_EQ(LogFrom(mark), Lines{});
  EXPECT_EQ(PixelAt(second->ReadOutput(), 0.5, 0.5), kBlue);

  // The last user leaves: destroyed once (by the worker, which DeInitGL does not wait for),
  // nothing left open.
  ASSERT_TRUE(second->Deinstantiate());
  EXPECT_TRUE(Eventually([&] { return engine.DestroyLibraryCalls() == 1; }));
  EXPECT_EQ(engine.LiveDocuments(), 0);
  EXPECT_EQ(engine.LivePages(), 0);
  EXPECT_EQ(engine.LiveBitmaps(), 0);

  // The next render loads and initialises again.
  auto third = Instantiate(200, 200);
  ASSERT_NE(third, nullptr);
  ASSERT_TRUE(third->SetText("PDF File", fixtures::kRects.path));
  ASSERT_TRUE(third->ProcessFrame());
  EXPECT_EQ(engine.InitLibraryCalls(), 2);
}

// Whether the library at that path is loaded: its code mapped executable (Linux). A sanitizer
// may keep a read-only mapping of the file, for its stack traces.
bool IsMapped(const std::string& path) {
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line)) {
    std::istringstream fields(line);
    std::string range, permissions;
    fields >> range >> permissions;
    if (permissions.find('x') != std::string::npos && line.find(path) != std::string::npos) {
      return true;
    }
  }
  return false;
}

// Real PDFium: shared by the instances, its state destroyed and the library unloaded after the
// last one leaves, and loaded again by the next render.
TEST_F(PagoraBinding, RealPdfiumIsUnloadedAfterTheLastUserAndLoadsAgain) {
  if (!HaveRealEngine()) GTEST_SKIP() << "this build has no real PDFium";
  ASSERT_NE(Load(Folder::Pdfium), nullptr);
  const std::string engine = EnginePath(Folder::Pdfium);
  auto first = Instantiate(200, 200);
  auto second = Instantiate(200, 200);
  ASSERT_TRUE(first && second);
  ASSERT_TRUE(first->SetText("PDF File", fixtures::kRects.path));
  ASSERT_TRUE(second->SetText("PDF File", FourColourPages()));
  ASSERT_TRUE(second->SetValue("Page", 3));
  ASSERT_TRUE(second->SetValue("Display Mode", 2));
  ASSERT_TRUE(first->ProcessFrame());
  ASSERT_TRUE(second->ProcessFrame());
  EXPECT_EQ(PixelAt(second->ReadOutput(), 0.5, 0.5), kBlue);
  EXPECT_TRUE(IsMapped(engine));

  ASSERT_TRUE(first->Deinstantiate());
  ASSERT_TRUE(second->Deinstantiate());
  EXPECT_TRUE(Eventually([&] { return !IsMapped(engine); }));

  auto third = Instantiate(200, 200);
  ASSERT_NE(third, nullptr);
  ASSERT_TRUE(third->SetText("PDF File", FourColourPages()));
  ASSERT_TRUE(third->SetValue("Display Mode", 2));
  const size_t mark = LogSize();
  ASSERT_TRUE(third->ProcessFrame());
  EXPECT_EQ(LogFrom(mark), Lines{"Pagora: PDF opened successfully."});
  EXPECT_EQ(PixelAt(third->ReadOutput(), 0.5, 0.5), kRed);
  EXPECT_TRUE(IsMapped(engine));
}

TEST_F(PagoraBinding, InstanceThatNeverRenderedLeavesTheLibraryToTheOthers) {
  const EngineCounters engine(Folder::TestEngine);
  auto idle = Instantiate(64, 64);
  auto user = Instantiate(64, 64);
  ASSERT_TRUE(idle && user);
  ASSERT_TRUE(user->SetText("PDF File", fixtures::kRects.path));
  ASSERT_TRUE(user->ProcessFrame());
  ASSERT_TRUE(idle->Deinstantiate());
  EXPECT_EQ(engine.DestroyLibraryCalls(), 0);
  ASSERT_TRUE(user->SetValue("Page", 1));
  const size_t mark = LogSize();
  ASSERT_TRUE(user->ProcessFrame());
  EXPECT_EQ(LogFrom(mark), Lines{});
}

}  // namespace
}  // namespace pagora_test
