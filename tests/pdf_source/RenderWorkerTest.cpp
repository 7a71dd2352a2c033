// Pages rendered off the host's thread: frames that never wait on the engine beyond their
// bound, renders cancelled when no longer wanted, neighbours ready in advance, slow and
// never-ending documents, and instances torn down while the engine is busy.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>

#include "tests/pdf_source/PagoraTestSupport.h"
#include "tests/pdf_source/fakes/PagoraFakes.h"

namespace pagora_test {
namespace {

constexpr int kPageDown = 0x22;
constexpr int kPageUp = 0x21;
// Frames that wait as long as a page takes, as the fixture starts with.
constexpr int64_t kWaitForPages = 60LL * 1000 * 1000 * 1000;
const std::string kCannotOpen =
    "Pagora: PDFium could not open the selected PDF. Check the PDF file and PDFium runtime.";
const std::string kOpened = "Pagora: PDF opened successfully.";
const std::string kCannotRender = "Pagora: could not render the selected PDF page.";

class PagoraWorker : public PagoraTest {
 public:
  // An instance in STRETCH showing page 1 of `path`, with frames that wait as told afterwards.
  std::unique_ptr<host::Instance> Showing(const std::string& path) {
    auto instance = Instantiate(64, 64);
    if (!instance) return nullptr;
    EXPECT_TRUE(instance->SetValue("Display Mode", 2));
    EXPECT_TRUE(instance->SetText("PDF File", path));
    EXPECT_TRUE(instance->ProcessFrame());
    return instance;
  }

  static Rgba Shown(host::Instance& instance) { return PixelAt(instance.ReadOutput(), 0.5, 0.5); }

  size_t Count(const Lines& lines, const std::string& line) {
    return static_cast<size_t>(std::count(lines.begin(), lines.end(), line));
  }
};

// Red, then a page that never finishes, then blue and yellow.
std::string StuckSecondPage() {
  return WriteColourPagesPdf(
      "stuck-second-page",
      {{200, 100, kRed}, {200, 100, kGreen, kNeverEnds}, {200, 100, kBlue}, {200, 100, kYellow}});
}

TEST_F(PagoraWorker, NeverEndingPageLeavesFramesRunningAndTheInstanceCanBeTornDown) {
  struct Case {
    const char* what;
    Folder folder;
    bool renderEnds;
  };
  const Case cases[] = {{"progressive render", Folder::TestEngine, true},
                        {"blocking render only", Folder::BlockingOnly, false}};
  const std::string stuck = WriteColourPagesPdf("never-ending", {{200, 100, kGreen, kNeverEnds}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PagoraFakes_SetFrameWait(kWaitForPages);
    ASSERT_NE(Load(c.folder), nullptr);
    const EngineCounters engine(c.folder);
    auto instance = Showing(FourColourPages());
    ASSERT_NE(instance, nullptr);
    ASSERT_EQ(Shown(*instance), kRed);

    PagoraFakes_SetFrameWait(0);
    const size_t mark = LogSize();
    ASSERT_TRUE(instance->SetText("PDF File", stuck));
    // Once the new document is open, the one render running is its page's.
    ASSERT_TRUE(Eventually([&] {
      return instance->ProcessFrame() && Count(LogFrom(mark), kOpened) == 1 &&
             engine.RendersRunning() == 1;
    }));
    for (int frame = 0; frame < 5; ++frame) ASSERT_TRUE(instance->ProcessFrame());
    // The last page shown stays, and nothing failed.
    EXPECT_EQ(Shown(*instance), kRed);
    EXPECT_EQ(Count(LogFrom(mark), kCannotRender), 0u);

    ASSERT_TRUE(instance->Deinstantiate());
    if (c.renderEnds) {
      // Cancelled, closed and unloaded by the worker, after DeInitGL returned.
      EXPECT_TRUE(Eventually([&] { return engine.DestroyLibraryCalls() == 1; }));
      EXPECT_EQ(engine.RendersRunning(), 0);
      EXPECT_EQ(engine.RendersCancelled(), 1);
      EXPECT_EQ(engine.LiveDocuments(), 0);
    } else {
      // Still inside the engine: left there, with the engine loaded, while the host goes on.
      EXPECT_EQ(engine.RendersRunning(), 1);
      EXPECT_EQ(engine.DestroyLibraryCalls(), 0);
    }
    // The host unloads the plug-in; a stuck thread must not bring the process down.
    plugin.reset();
  }
}

TEST_F(PagoraWorker, PageJumpWhileARenderRunsCancelsItAndShowsTheNewPage) {
  const EngineCounters engine(Folder::TestEngine);
  auto instance = Showing(StuckSecondPage());
  ASSERT_NE(instance, nullptr);
  ASSERT_EQ(Shown(*instance), kRed);

  // Page 2 never comes: the frames go on showing page 1.
  PagoraFakes_SetFrameWait(0);
  ASSERT_TRUE(instance->SetValue("Page", 2));
  ASSERT_TRUE(Eventually([&] { return instance->ProcessFrame() && engine.RendersRunning() == 1; }));
  EXPECT_EQ(Shown(*instance), kRed);

  // Page 4's neighbours are 1 and 3, so page 2's render is not wanted any more.
  PagoraFakes_SetFrameWait(kWaitForPages);
  const size_t mark = LogSize();
  ASSERT_TRUE(instance->SetValue("Page", 4));
  ASSERT_TRUE(instance->ProcessFrame());
  EXPECT_EQ(Shown(*instance), kYellow);
  EXPECT_EQ(engine.RendersCancelled(), 1);
  EXPECT_EQ(LogFrom(mark), Lines{});
}

TEST_F(PagoraWorker, DocumentChangeWhileAPageRendersShowsTheNewDocument) {
  const EngineCounters engine(Folder::TestEngine);
  auto instance = Instantiate(64, 64);
  ASSERT_NE(instance, nullptr);
  ASSERT_TRUE(instance->SetValue("Display Mode", 2));
  PagoraFakes_SetFrameWait(0);
  ASSERT_TRUE(instance->SetText("PDF File", StuckSecondPage()));
  ASSERT_TRUE(instance->SetValue("Page", 2));
  ASSERT_TRUE(Eventually([&] { return instance->ProcessFrame() && engine.RendersRunning() == 1; }));

  PagoraFakes_SetFrameWait(kWaitForPages);
  ASSERT_TRUE(instance->SetText("PDF File", FourColourPages()));
  ASSERT_TRUE(instance->ProcessFrame());
  EXPECT_EQ(Shown(*instance), kRed);
  EXPECT_EQ(engine.RendersCancelled(), 1);
  EXPECT_TRUE(Eventually([&] { return engine.LiveDocuments() == 1; }));
}

TEST_F(PagoraWorker, SlowFailingOpenIsTriedOnceWhileFramesGoOn) {
  const EngineCounters engine(Folder::TestEngine);
  const std::string slowBroken =
      WriteTestFile("pagora-slow-broken.pdf", "not a PDF at all\n%TestEngineOpenDelay 200\n");
  auto instance = Showing(FourColourPages());
  ASSERT_NE(instance, nullptr);
  PagoraFakes_SetFrameWait(0);
  const size_t mark = LogSize();
  ASSERT_TRUE(instance->SetText("PDF File", slowBroken));
  ASSERT_TRUE(Eventually(
      [&] { return instance->ProcessFrame() && Count(LogFrom(mark), kCannotOpen) > 0; }));
  for (int frame = 0; frame < 5; ++frame) ASSERT_TRUE(instance->ProcessFrame());
  const Lines lines = LogFrom(mark);
  EXPECT_EQ(Count(lines, kCannotOpen), 1u);
  EXPECT_EQ(Count(lines, kCannotRender), 0u);
  EXPECT_EQ(Shown(*instance), kRed);
}

TEST_F(PagoraWorker, NeighboursAreReadyBeforeTheStepThatShowsThem) {
  const EngineCounters engine(Folder::TestEngine);
  auto instance = Showing(FourColourPages());
  ASSERT_NE(instance, nullptr);
  ASSERT_TRUE(instance->SetValue("Remote Control", 1));
  // Page 1, then its next (2) and its previous (4).
  ASSERT_TRUE(Eventually([&] { return engine.RendersFinished() == 3; }));

  // Frames that do not wait at all show the next page at once.
  PagoraFakes_SetFrameWait(0);
  PagoraFakes_SetKey(kPageDown, 1);
  ASSERT_TRUE(instance->ProcessFrame());
  EXPECT_EQ(instance->Value("Page"), 2.0f);
  EXPECT_EQ(Shown(*instance), kGreen);
  PagoraFakes_SetKey(kPageDown, 0);
  // Then page 3, the new next one, in place of page 4; page 1 is kept as the previous one.
  EXPECT_TRUE(Eventually([&] { return engine.RendersFinished() == 4; }));
  PagoraFakes_SetKey(kPageUp, 1);
  ASSERT_TRUE(instance->ProcessFrame());
  EXPECT_EQ(Shown(*instance), kRed);
  PagoraFakes_SetKey(kPageUp, 0);
}

TEST_F(PagoraWorker, TwoInstancesOnDifferentDocumentsShowTheirOwnPages) {
  const std::string other =
      WriteColourPagesPdf("two-pages-yellow-blue", {{300, 100, kYellow}, {300, 100, kBlue}});
  auto first = Showing(FourColourPages());
  auto second = Showing(other);
  ASSERT_TRUE(first && second);
  ASSERT_TRUE(first->SetValue("Page", 3));
  ASSERT_TRUE(second->SetValue("Page", 2));
  ASSERT_TRUE(first->ProcessFrame());
  ASSERT_TRUE(second->ProcessFrame());
  EXPECT_EQ(Shown(*first), kBlue);
  EXPECT_EQ(Shown(*second), kBlue);
  ASSERT_TRUE(second->SetValue("Page", 1));
  ASSERT_TRUE(second->ProcessFrame());
  ASSERT_TRUE(first->ProcessFrame());
  EXPECT_EQ(Shown(*first), kBlue);
  EXPECT_EQ(Shown(*second), kYellow);
}

TEST_F(PagoraWorker, PageOfOneLayerArrivesWhileAnotherLayerRendersAPageThatNeverEnds) {
  const EngineCounters engine(Folder::TestEngine);
  auto stuck = Showing(FourColourPages());
  auto light = Showing(FourColourPages());
  ASSERT_TRUE(stuck && light);
  ASSERT_TRUE(Eventually([&] { return engine.RendersFinished() >= 3; }));

  PagoraFakes_SetFrameWait(0);
  ASSERT_TRUE(stuck->SetText("PDF File", StuckSecondPage()));
  ASSERT_TRUE(stuck->SetValue("Page", 2));
  ASSERT_TRUE(Eventually([&] { return stuck->ProcessFrame() && engine.RendersRunning() == 1; }));

  // The light layer's new page is rendered in between, each time it changes.
  PagoraFakes_SetFrameWait(kWaitForPages);
  const Rgba pages[] = {kBlue, kYellow, kGreen};
  for (int page = 3; page <= 4; ++page) {
    ASSERT_TRUE(light->SetValue("Page", static_cast<float>(page)));
    ASSERT_TRUE(light->ProcessFrame());
    EXPECT_EQ(Shown(*light), pages[page - 3]);
  }
  // The never-ending render was paused, not given up, and goes on afterwards.
  EXPECT_EQ(engine.RendersCancelled(), 0);
  EXPECT_TRUE(Eventually([&] { return engine.RendersRunning() == 1; }));
  EXPECT_EQ(Shown(*stuck), kRed);
}

TEST_F(PagoraWorker, PausedPagesTakeTurnsWithAPageThatNeverEnds) {
  const EngineCounters engine(Folder::TestEngine);
  auto stuck = Showing(FourColourPages());
  auto slow = Showing(FourColourPages());
  auto light = Showing(FourColourPages());
  ASSERT_TRUE(stuck && slow && light);
  // Page 1 and its next page of each layer: nothing else holds a page.
  ASSERT_TRUE(Eventually([&] { return engine.RendersFinished() >= 6 && engine.LivePages() == 0; }));

  PagoraFakes_SetFrameWait(0);
  ASSERT_TRUE(stuck->SetText("PDF File", StuckSecondPage()));
  ASSERT_TRUE(stuck->SetValue("Page", 2));
  ASSERT_TRUE(Eventually([&] { return stuck->ProcessFrame() && engine.RendersRunning() == 1; }));
  const int stuckPages = engine.LivePages();

  // The slow page has started (its page is loaded) when the light layer's page pauses it.
  ASSERT_TRUE(
      slow->SetText("PDF File", WriteColourPagesPdf("slow-page", {{200, 100, kBlue, 1500}})));
  ASSERT_TRUE(Eventually([&] { return slow->ProcessFrame() && engine.LivePages() > stuckPages; }));
  ASSERT_TRUE(light->SetValue("Page", 3));
  ASSERT_TRUE(Eventually([&] { return light->ProcessFrame() && Shown(*light) == kBlue; }));

  // Both paused renders are wanted: the slow one gets its turns and finishes.
  EXPECT_TRUE(Eventually([&] { return slow->ProcessFrame() && Shown(*slow) == kBlue; }));
  EXPECT_EQ(engine.RendersCancelled(), 0);
  EXPECT_EQ(Shown(*stuck), kRed);
}

TEST_F(PagoraWorker, PendingLayersDoNotWaitForRendersThatAreStillRunning) {
  const EngineCounters engine(Folder::TestEngine);
  const std::string stuck =
      WriteColourPagesPdf("never-ending-pages", {{200, 100, kGreen, kNeverEnds}});
  std::unique_ptr<host::Instance> layers[3];
  for (auto& layer : layers) {
    layer = Showing(FourColourPages());
    ASSERT_NE(layer, nullptr);
  }
  // Frames may wait a minute for a page whose render has finished, but not for one that runs.
  PagoraFakes_SetFramesWaitForRenders(0);
  const size_t mark = LogSize();
  for (auto& layer : layers) ASSERT_TRUE(layer->SetText("PDF File", stuck));
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(Eventually([&] {
    for (auto& layer : layers) {
      if (!layer->ProcessFrame()) return false;
    }
    return Count(LogFrom(mark), kOpened) == 3 && engine.RendersRunning() == 1;
  }));
  for (int frame = 0; frame < 3; ++frame) {
    for (auto& layer : layers) ASSERT_TRUE(layer->ProcessFrame());
  }
  // Far less than one frame's bound: no frame sat out its wait.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
  for (auto& layer : layers) EXPECT_EQ(Shown(*layer), kRed);

  // The late page is said once, three seconds on.
  PagoraFakes_AdvanceClock(2LL * 1000 * 1000 * 1000);
  for (auto& layer : layers) ASSERT_TRUE(layer->ProcessFrame());
  const std::string late =
      "Pagora: page 1 has not arrived within 3 s; the last picture stays until it does.";
  EXPECT_EQ(Count(LogFrom(mark), late), 0u);
  PagoraFakes_AdvanceClock(1LL * 1000 * 1000 * 1000);
  for (int frame = 0; frame < 3; ++frame) {
    for (auto& layer : layers) ASSERT_TRUE(layer->ProcessFrame());
  }
  EXPECT_EQ(Count(LogFrom(mark), late), 3u);
}

}  // namespace
}  // namespace pagora_test
