// The process-wide PDFium binding seen through the test engine's counters: one load and one
// initialisation for all instances, kept until the last instance that used it is gone.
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
