// Pages rendered in each layer's own render process: frames that never wait on the engine
// beyond their bound, renders cancelled when no longer wanted, neighbours ready in advance, slow
// and never-ending documents, engines that crash, never pause or allocate without end, a process
// killed from outside, and instances torn down while the engine is busy.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <sstream>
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
    "Pagora: PDFium could not open the selected PDF. Check the PDF file and PDFium runtime. "
    "Cause: it is not a PDF, or it is damaged.";
const std::string kOpened = "Pagora: PDF opened successfully.";

std::string FileName(const std::string& path) {
  return path.substr(path.find_last_of("\\/") + 1);
}

bool StartsWith(const std::string& line, const std::string& start) {
  return line.compare(0, start.size(), start) == 0;
}

class PagoraRenderProcess : public PagoraTest {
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

  size_t CountStarting(const Lines& lines, const std::string& start) {
    return static_cast<size_t>(
        std::count_if(lines.begin(), lines.end(),
                      [&](const std::string& line) { return StartsWith(line, start); }));
  }
};

// Red, then a page that never finishes, then blue and yellow.
std::string StuckSecondPage() {
  return WriteColourPagesPdf(
      "stuck-second-page",
      {{200, 100, kRed}, {200, 100, kGreen, kNeverEnds}, {200, 100, kBlue}, {200, 100, kYellow}});
}

TEST_F(PagoraRenderProcess, NeverEndingPageLeavesFramesRunningAndTheInstanceCanBeTornDown) {
  struct Case {
    const char* what;
    Folder folder;
  };
  const Case cases[] = {{"progressive render", Folder::TestEngine},
                        {"blocking render only", Folder::BlockingOnly}};
  const std::string stuck = WriteColourPagesPdf("never-ending", {{200, 100, kGreen, kNeverEnds}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PagoraFakes_SetFrameWait(kWaitForPages);
    ASSERT_NE(Load(c.folder), nullptr);
    const EngineCounters engine{};
    const int runningBefore = engine.RendersRunning();
    auto instance = Showing(FourColourPages());
    ASSERT_NE(instance, nullptr);
    ASSERT_EQ(Shown(*instance), kRed);

    PagoraFakes_SetFrameWait(0);
    const size_t mark = LogSize();
    ASSERT_TRUE(instance->SetText("PDF File", stuck));
    // Once the new document is open, the one render running is its page's.
    ASSERT_TRUE(Eventually([&] {
      return instance->ProcessFrame() && Count(LogFrom(mark), kOpened) == 1 &&
             engine.RendersRunning() == runningBefore + 1;
    }));
    for (int frame = 0; frame < 5; ++frame) ASSERT_TRUE(instance->ProcessFrame());
    // The last page shown stays, and nothing failed.
    EXPECT_EQ(Shown(*instance), kRed);
    const Lines opened = {"Pagora: selected PDF path received.", kOpened};
    EXPECT_EQ(LogFrom(mark), opened);
    ASSERT_EQ(RenderProcesses().size(), 1u);

    // Torn down mid-render: the process is killed, not waited for, and nothing is said.
    ASSERT_TRUE(instance->Deinstantiate());
    EXPECT_TRUE(Eventually([&] { return RenderProcesses().empty(); }));
    EXPECT_EQ(LogFrom(mark), opened);
    plugin.reset();
  }
}

TEST_F(PagoraRenderProcess, PageJumpWhileARenderRunsCancelsItAndShowsTheNewPage) {
  const EngineCounters engine{};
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

TEST_F(PagoraRenderProcess, DocumentChangeWhileAPageRendersShowsTheNewDocument) {
  const EngineCounters engine{};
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
  // The one process holds only the new document.
  EXPECT_TRUE(Eventually([&] { return engine.LiveDocuments() == 1; }));
  EXPECT_EQ(RenderProcesses().size(), 1u);
}

TEST_F(PagoraRenderProcess, SlowFailingOpenIsTriedOnceWhileFramesGoOn) {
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
  EXPECT_EQ(CountStarting(lines, "Pagora: could not render"), 0u);
  EXPECT_EQ(Shown(*instance), kRed);
}

TEST_F(PagoraRenderProcess, NeighboursAreReadyBeforeTheStepThatShowsThem) {
  const EngineCounters engine{};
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

TEST_F(PagoraRenderProcess, TwoInstancesOnDifferentDocumentsShowTheirOwnPages) {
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

TEST_F(PagoraRenderProcess, PageOfOneLayerArrivesWhileAnotherLayerRendersAPageThatNeverEnds) {
  const EngineCounters engine{};
  auto stuck = Showing(FourColourPages());
  auto light = Showing(FourColourPages());
  ASSERT_TRUE(stuck && light);
  // Each layer's page and its two neighbours: both processes are idle.
  ASSERT_TRUE(Eventually([&] { return engine.RendersFinished() == 6; }));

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
  // The never-ending render goes on in its own process, untouched.
  EXPECT_EQ(engine.RendersCancelled(), 0);
  EXPECT_TRUE(Eventually([&] { return engine.RendersRunning() == 1; }));
  EXPECT_EQ(Shown(*stuck), kRed);
}

TEST_F(PagoraRenderProcess, PendingLayersDoNotWaitForRendersThatAreStillRunning) {
  const EngineCounters engine{};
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
    return Count(LogFrom(mark), kOpened) == 3 && engine.RendersRunning() == 3;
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

TEST_F(PagoraRenderProcess, EachLayerHasItsOwnProcessUntilItIsTornDown) {
  auto first = Showing(FourColourPages());
  auto second = Showing(FourColourPages());
  ASSERT_TRUE(first && second);
  EXPECT_EQ(RenderProcesses().size(), 2u);
  ASSERT_TRUE(first->Deinstantiate());
  EXPECT_TRUE(Eventually([&] { return RenderProcesses().size() == 1; }));
  // The other layer goes on as before.
  ASSERT_TRUE(second->SetValue("Page", 3));
  ASSERT_TRUE(second->ProcessFrame());
  EXPECT_EQ(Shown(*second), kBlue);
  ASSERT_TRUE(second->Deinstantiate());
  EXPECT_TRUE(Eventually([&] { return RenderProcesses().empty(); }));
}

// Red, a page that crashes the engine, blue.
std::string CrashingSecondPage() {
  return WriteColourPagesPdf("crashing-second-page",
                             {{200, 100, kRed}, {200, 100, kGreen, 0, "Crash"}, {200, 100, kBlue}});
}

TEST_F(PagoraRenderProcess, PageThatCrashesTheEngineIsToldSkippedAndTheNextPageShows) {
  const std::string path = CrashingSecondPage();
  ASSERT_NE(Load(), nullptr);
  const size_t mark = LogSize();
  auto instance = Showing(path);
  ASSERT_NE(instance, nullptr);
  ASSERT_EQ(Shown(*instance), kRed);
  // Page 2 is page 1's next: it is tried as soon as page 1 is shown, and again in a new process.
  const std::string stopped = "Pagora: the PDF engine stopped while drawing page 2 of " +
                              FileName(path) + " (crash); trying again.";
  const std::string skipped =
      "Pagora: page 2 of " + FileName(path) + " stopped the PDF engine twice and is skipped.";
  ASSERT_TRUE(
      Eventually([&] { return instance->ProcessFrame() && Count(LogFrom(mark), skipped); }));
  Lines lines = LogFrom(mark);
  EXPECT_EQ(Count(lines, stopped), 2u);
  EXPECT_EQ(Count(lines, skipped), 1u);
  EXPECT_EQ(Shown(*instance), kRed);

  // The host lives on; the next process serves the next page.
  ASSERT_TRUE(instance->SetValue("Page", 3));
  ASSERT_TRUE(instance->ProcessFrame());
  EXPECT_EQ(Shown(*instance), kBlue);
  EXPECT_EQ(RenderProcesses().size(), 1u);
  EXPECT_EQ(Count(LogFrom(mark), stopped), 2u);
}

TEST_F(PagoraRenderProcess, AutoPlaySkipsAPageThatCrashesTheEngine) {
  const std::string path = CrashingSecondPage();
  ASSERT_NE(Load(), nullptr);
  const size_t mark = LogSize();
  auto instance = Showing(path);
  ASSERT_NE(instance, nullptr);
  const std::string skipped =
      "Pagora: page 2 of " + FileName(path) + " stopped the PDF engine twice and is skipped.";
  ASSERT_TRUE(
      Eventually([&] { return instance->ProcessFrame() && Count(LogFrom(mark), skipped); }));
  ASSERT_TRUE(instance->SetValue("Page Duration (s)", 1));
  ASSERT_TRUE(instance->SetValue("Auto Play", 1));
  PagoraFakes_AdvanceClock(1LL * 1000 * 1000 * 1000);
  ASSERT_TRUE(instance->ProcessFrame());
  // Page 2 cannot be shown: the page stays, and a second later page 3 comes.
  EXPECT_EQ(instance->Value("Page"), 1.0f);
  PagoraFakes_AdvanceClock(1LL * 1000 * 1000 * 1000);
  ASSERT_TRUE(instance->ProcessFrame());
  EXPECT_EQ(Shown(*instance), kRed);
}

TEST_F(PagoraRenderProcess, KilledProcessIsToldAndANewOneServesTheNextPage) {
  const EngineCounters engine{};
  const std::string path = FourColourPages();
  auto instance = Showing(path);
  ASSERT_NE(instance, nullptr);
  // Page 1 and its neighbours 2 and 4: the process is idle.
  ASSERT_TRUE(Eventually([&] { return engine.RendersFinished() == 3; }));
  const std::vector<uint32_t> processes = RenderProcesses();
  ASSERT_EQ(processes.size(), 1u);
  const size_t mark = LogSize();
  ASSERT_TRUE(KillProcess(processes[0]));
  // How it ended as far as the system tells: posix the signal, win32 the exit code it was given.
  const std::string stopped = "Pagora: the PDF engine of " + FileName(path) + " stopped (";
  const std::string restarts = "); it starts again when a page is wanted.";
  ASSERT_TRUE(Eventually(
      [&] { return instance->ProcessFrame() && CountStarting(LogFrom(mark), stopped) == 1; }));
  const Lines lines = LogFrom(mark);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].substr(lines[0].size() - restarts.size()), restarts);
#if !defined(_WIN32)
  EXPECT_EQ(lines[0], stopped + "killed" + restarts);
#endif
  EXPECT_EQ(Shown(*instance), kRed);
  EXPECT_TRUE(RenderProcesses().empty());

  ASSERT_TRUE(instance->SetValue("Page", 3));
  ASSERT_TRUE(instance->ProcessFrame());
  EXPECT_EQ(Shown(*instance), kBlue);
  const std::vector<uint32_t> now = RenderProcesses();
  ASSERT_EQ(now.size(), 1u);
  EXPECT_NE(now[0], processes[0]);
  EXPECT_EQ(LogFrom(mark), lines);
}

TEST_F(PagoraRenderProcess, PageThatNeverPausesHoldsOnlyItsOwnLayerAndIsKilledWhenLeft) {
  const std::string stuck = WriteColourPagesPdf(
      "never-pausing", {{200, 100, kGreen, 0, "NoPause"}, {200, 100, kBlue}, {200, 100, kYellow}});
  PagoraFakes_SetFrameWait(0);
  auto held = Showing(stuck);
  ASSERT_NE(held, nullptr);
  const EngineCounters engine{};
  ASSERT_TRUE(Eventually([&] { return held->ProcessFrame() && engine.RendersRunning() == 1; }));

  // A layer created beside it shows its page in its first frame.
  PagoraFakes_SetFrameWait(kWaitForPages);
  const size_t mark = LogSize();
  auto beside = Showing(FourColourPages());
  ASSERT_NE(beside, nullptr);
  EXPECT_EQ(Shown(*beside), kRed);

  // Its own layer leaves the page: the process does not let go, so it is killed and a new one
  // shows page 3, without a word about a stop.
  ASSERT_TRUE(held->SetValue("Page", 3));
  ASSERT_TRUE(held->ProcessFrame());
  EXPECT_EQ(Shown(*held), kYellow);
  EXPECT_EQ(CountStarting(LogFrom(mark), "Pagora: the PDF engine"), 0u);
}

TEST_F(PagoraRenderProcess, PageOverTheMemoryLimitIsToldOnceAndTheLastPictureStays) {
  std::string why;
  if (!MemoryLimitHolds(why)) GTEST_SKIP() << why;
  const std::string bomb = WriteColourPagesPdf(
      "memory-bomb", {{200, 100, kRed}, {200, 100, kGreen, 0, "Allocate"}, {200, 100, kBlue}});
  auto instance = Showing(bomb);
  ASSERT_NE(instance, nullptr);
  const size_t mark = LogSize();
  ASSERT_TRUE(instance->SetValue("Page", 2));
  ASSERT_TRUE(instance->ProcessFrame());
  const std::string tooLarge = "Pagora: page 2 needs more memory than one layer may use.";
  ASSERT_TRUE(Eventually([&] {
    return instance->ProcessFrame() && Count(LogFrom(mark), tooLarge);
  })) << ::testing::PrintToString(LogFrom(mark));
  for (int frame = 0; frame < 3; ++frame) ASSERT_TRUE(instance->ProcessFrame());
  EXPECT_EQ(LogFrom(mark), Lines{tooLarge});
  EXPECT_EQ(Shown(*instance), kRed);
  ASSERT_TRUE(instance->SetValue("Page", 3));
  ASSERT_TRUE(instance->ProcessFrame());
  EXPECT_EQ(Shown(*instance), kBlue);
}

#if !defined(_WIN32)
// Whether a library at that path has its code mapped in this process.
bool IsMappedHere(const std::string& path) {
  std::ifstream maps("/proc/self/maps");
  for (std::string line; std::getline(maps, line);) {
    std::istringstream fields(line);
    std::string range, permissions;
    fields >> range >> permissions;
    if (permissions.find('x') != std::string::npos && line.find(path) != std::string::npos) {
      return true;
    }
  }
  return false;
}

TEST_F(PagoraRenderProcess, RealPdfiumRendersInTheLayersProcessNeverInTheHost) {
  if (!HaveRealEngine()) GTEST_SKIP() << "this build has no real PDFium";
  ASSERT_NE(Load(Folder::Pdfium), nullptr);
  auto first = Showing(FourColourPages());
  auto second = Showing(FourColourPages());
  ASSERT_TRUE(first && second);
  ASSERT_TRUE(second->SetValue("Page", 3));
  ASSERT_TRUE(second->ProcessFrame());
  EXPECT_EQ(Shown(*first), kRed);
  EXPECT_EQ(Shown(*second), kBlue);
  EXPECT_EQ(RenderProcesses().size(), 2u);
  EXPECT_FALSE(IsMappedHere(EnginePath(Folder::Pdfium)));
}
#endif

}  // namespace
}  // namespace pagora_test
