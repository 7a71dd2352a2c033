// Pages rendered through the host: upright, in colour, over white, in each fit mode; and
// every kind of bad input giving its message while the last good image stays on screen.
#include <filesystem>
#include <string>
#include <vector>

#include "ffgl/FFGLGl.h"
#include "tests/fixtures/Fixtures.h"
#include "tests/pdf_source/PagoraTestSupport.h"

namespace pagora_test {
namespace {

const std::string kCannotOpen =
    "Pagora: PDFium could not open the selected PDF. Check the PDF file and PDFium runtime. "
    "Cause: ";
const std::string kCannotRead = kCannotOpen + "the file was not found or cannot be read.";
const std::string kNotAPdf = kCannotOpen + "it is not a PDF, or it is damaged.";
const std::string kNoPages = "Pagora: selected PDF has no readable pages.";
const std::string kOpened = "Pagora: PDF opened successfully.";
const std::string kNoLibrary =
    "Pagora: pdfium.dll could not be loaded beside the plugin. Cause: it is not there.";

std::string CannotRender(int page, const std::string& path) {
  return "Pagora: could not render the selected PDF page (page " + std::to_string(page) + " of " +
         path.substr(path.find_last_of("\\/") + 1) + ").";
}
const std::string kPasswordProtected = "Pagora: the selected PDF is password-protected.";

using PagoraRender = PagoraTest;

struct Probe {
  double x, y;
  Rgba colour;
};

void ExpectPixels(const host::Picture& picture, const std::vector<Probe>& probes) {
  for (const Probe& probe : probes) {
    EXPECT_EQ(PixelAt(picture, probe.x, probe.y), probe.colour)
        << "at (" << probe.x << ", " << probe.y << ")";
  }
}

// The rects page: red top-left quarter, blue bottom-right quarter, white elsewhere.
const std::vector<Probe> kRectsStretched = {
    {0.25, 0.25, kRed}, {0.75, 0.75, kBlue}, {0.75, 0.25, kWhite}, {0.25, 0.75, kWhite}};

TEST_F(PagoraRender, PageIsUprightInColourOverWhite) {
  auto instance = Instantiate(400, 200);
  ASSERT_NE(instance, nullptr);
  ASSERT_TRUE(instance->SetValue("Display Mode", 2));
  ASSERT_TRUE(instance->SetText("PDF File", fixtures::kRects.path));
  const size_t mark = LogSize();
  ASSERT_TRUE(instance->ProcessFrame());
  EXPECT_EQ(LogFrom(mark), (Lines{kOpened}));
  ExpectPixels(instance->ReadOutput(), kRectsStretched);

  GLint alignment = 0;
  glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
  EXPECT_EQ(alignment, 1);
  const EngineCounters engine{};
  // Annotations are drawn, as every PDF viewer shows them (FPDF_ANNOT).
  EXPECT_EQ(engine.LastRenderFlags(), 0x01);
  EXPECT_EQ(engine.LivePages(), 0);
}

TEST_F(PagoraRender, FitModesPlaceThePageInTheViewport) {
  struct Case {
    float mode;
    std::vector<Probe> probes;
  };
  // A 2:1 page in a square viewport.
  const Case cases[] = {
      {0,
       {{0.5, 0.1, kBlack},
        {0.5, 0.9, kBlack},
        {0.25, 0.35, kRed},
        {0.75, 0.65, kBlue},
        {0.75, 0.35, kWhite}}},
      {1, {{0.1, 0.1, kRed}, {0.9, 0.9, kBlue}, {0.9, 0.1, kWhite}, {0.1, 0.9, kWhite}}},
      {2, kRectsStretched},
  };
  const EngineCounters engine{};
  auto instance = Instantiate(300, 300);
  ASSERT_NE(instance, nullptr);
  ASSERT_TRUE(instance->SetText("PDF File", fixtures::kRects.path));
  for (const Case& c : cases) {
    SCOPED_TRACE("Display Mode " + std::to_string(c.mode));
    const int rendered = engine.RendersFinished();
    ASSERT_TRUE(instance->SetValue("Display Mode", c.mode));
    ASSERT_TRUE(instance->ProcessFrame());
    ExpectPixels(instance->ReadOutput(), c.probes);
    // Rendered again at the size the page covers in this mode; the same mode again renders
    // nothing.
    EXPECT_EQ(engine.RendersFinished(), rendered + 1);
    ASSERT_TRUE(instance->ProcessFrame());
    EXPECT_EQ(engine.RendersFinished(), rendered + 1);
  }
}

TEST_F(PagoraRender, EngineLayoutsAndPathsThatMustStillShowThePage) {
  struct Case {
    const char* what;
    Folder folder;
    const char* path;
    std::vector<Probe> probes;
  };
  const Case cases[] = {
      {"rotated by the page's /Rotate",
       Folder::TestEngine,
       fixtures::kRotate90.path,
       {{0.75, 0.25, kRed}, {0.25, 0.75, kBlue}, {0.25, 0.25, kWhite}, {0.75, 0.75, kWhite}}},
      {"rows with padding after the pixels",
       Folder::PaddedStride,
       fixtures::kRects.path,
       {{0.25, 0.25, kRed},
        {0.75, 0.75, kBlue},
        {0.99, 0.25, kWhite},
        {0.01, 0.99, kWhite},
        {0.49, 0.49, kRed},
        {0.51, 0.51, kBlue}}},
      {"a path with characters outside ASCII", Folder::TestEngine, fixtures::kRectsNonAscii.path,
       kRectsStretched},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_NE(Load(c.folder), nullptr);
    auto instance = Instantiate(200, 200);
    ASSERT_NE(instance, nullptr);
    ASSERT_TRUE(instance->SetValue("Display Mode", 2));
    ASSERT_TRUE(instance->SetText("PDF File", c.path));
    ASSERT_TRUE(instance->ProcessFrame());
    EXPECT_EQ(instance->Text("PDF File"), c.path);
    ExpectPixels(instance->ReadOutput(), c.probes);
  }
}

TEST_F(PagoraRender, PathRelativeToTheHostsFolderShowsThePage) {
  // The render process starts in the plug-in's folder; the host's folder is what a relative
  // path means.
  const std::filesystem::path fixture = std::filesystem::u8path(fixtures::kRects.path);
  const std::filesystem::path hostFolder = std::filesystem::current_path();
  std::filesystem::current_path(fixture.parent_path());
  ASSERT_NE(Load(), nullptr);
  auto instance = Instantiate(200, 200);
  ASSERT_NE(instance, nullptr);
  ASSERT_TRUE(instance->SetValue("Display Mode", 2));
  const std::string relative = fixture.filename().u8string();
  ASSERT_TRUE(instance->SetText("PDF File", relative.c_str()));
  ASSERT_TRUE(instance->ProcessFrame());
  std::filesystem::current_path(hostFolder);
  EXPECT_EQ(instance->Text("PDF File"), relative);
  ExpectPixels(instance->ReadOutput(), kRectsStretched);
}

TEST_F(PagoraRender, PagesOfEverySizeRender) {
  const char* paths[] = {fixtures::kA4.path, fixtures::kLetter.path, fixtures::kA4Landscape.path,
                         fixtures::kLarge.path, fixtures::kSliver.path};
  auto instance = Instantiate(64, 64);
  ASSERT_NE(instance, nullptr);
  ASSERT_TRUE(instance->SetValue("Display Mode", 2));
  for (const char* path : paths) {
    SCOPED_TRACE(path);
    ASSERT_TRUE(instance->SetText("PDF File", path));
    const size_t mark = LogSize();
    // A large page arrives over a few frames (64 MiB in slices of 4 MiB).
    for (int frame = 0; frame < 20; ++frame) ASSERT_TRUE(instance->ProcessFrame());
    EXPECT_EQ(LogFrom(mark), Lines{kOpened});
    EXPECT_EQ(PixelAt(instance->ReadOutput(), 0.5, 0.5), kWhite);
  }
}

TEST_F(PagoraRender, LargePageArrivesOverSeveralFramesWhileTheLastPictureStays) {
  // In FIT, page 2 covers a 2048 x 2048 output: 16 MiB, far more than one frame's upload;
  // pages 1 and 3 are 2048 x 8 pixels.
  const std::string pages = WriteColourPagesPdf(
      "red-sliver-blue-square", {{1000, 4, kRed}, {3000, 3000, kBlue}, {1000, 4, kYellow}});
  auto instance = Instantiate(2048, 2048);
  ASSERT_NE(instance, nullptr);
  ASSERT_TRUE(instance->SetText("PDF File", pages));
  ASSERT_TRUE(instance->ProcessFrame());
  ASSERT_EQ(PixelAt(instance->ReadOutput(), 0.5, 0.5), kRed);

  ASSERT_TRUE(instance->SetValue("Page", 2));
  int frames = 0;
  while (frames < 100 && PixelAt(instance->ReadOutput(), 0.5, 0.5) == kRed) {
    ASSERT_TRUE(instance->ProcessFrame());
    ++frames;
  }
  EXPECT_EQ(PixelAt(instance->ReadOutput(), 0.5, 0.5), kBlue);
  // Each frame took one slice, and the old picture showed until the last one.
  EXPECT_GE(frames, 4);
  EXPECT_LT(frames, 100);

  // A small page interrupts nothing and comes in one frame.
  ASSERT_TRUE(instance->SetValue("Page", 3));
  ASSERT_TRUE(instance->ProcessFrame());
  EXPECT_EQ(PixelAt(instance->ReadOutput(), 0.5, 0.5), kYellow);

  // A large page given up half way leaves the picture as it was.
  ASSERT_TRUE(instance->SetValue("Page", 2));
  ASSERT_TRUE(instance->ProcessFrame());
  ASSERT_TRUE(instance->SetValue("Page", 3));
  ASSERT_TRUE(instance->ProcessFrame());
  EXPECT_EQ(PixelAt(instance->ReadOutput(), 0.5, 0.5), kYellow);
}

TEST_F(PagoraRender, BadFileGivesItsMessagesOncePerTryAndKeepsTheLastImage) {
  const std::string longPath = std::string(TEST_OUTPUT_DIR) + "/" + std::string(5000, 'p');
  struct Case {
    const char* what;
    std::string path;
    Lines firstFrame;
    // After the same path is set again; a document that did open is not opened again.
    Lines again;
  };
  // One line per failure: a document that did not open has no page to fail as well.
  const Lines cannotRead = {kCannotRead};
  const Lines notAPdf = {kNotAPdf};
  const Case cases[] = {
      {"missing file", fixtures::kMissing, cannotRead, cannotRead},
      {"a folder", FIXTURE_DIR, cannotRead, cannotRead},
      {"empty file", fixtures::kEmpty, notAPdf, notAPdf},
      {"not a PDF", fixtures::kBroken, notAPdf, notAPdf},
      {"cut short", fixtures::kTruncated, notAPdf, notAPdf},
      {"path longer than the text buffer", longPath, cannotRead, cannotRead},
      {"password-protected",
       WriteTestFile("pagora-locked.pdf", "%PDF-1.4\nTestEngineNeedsPassword\n"),
       {kPasswordProtected},
       {kPasswordProtected}},
      {"no pages", fixtures::kZeroPages, {kNoPages}, {kNoPages}},
      {"page 0 points wide",
       fixtures::kZeroWidth.path,
       {kOpened, CannotRender(1, fixtures::kZeroWidth.path)},
       {}},
  };
  const EngineCounters engine{};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto instance = Instantiate(200, 200);
    ASSERT_NE(instance, nullptr);
    ASSERT_TRUE(instance->SetValue("Display Mode", 2));
    ASSERT_TRUE(instance->SetText("PDF File", fixtures::kRects.path));
    ASSERT_TRUE(instance->ProcessFrame());

    ASSERT_TRUE(instance->SetText("PDF File", c.path));
    size_t mark = LogSize();
    ASSERT_TRUE(instance->ProcessFrame());
    EXPECT_EQ(LogFrom(mark), c.firstFrame);
    // Later frames neither try again nor say it again.
    mark = LogSize();
    for (int frame = 0; frame < 3; ++frame) ASSERT_TRUE(instance->ProcessFrame());
    EXPECT_EQ(LogFrom(mark), Lines{});
    ExpectPixels(instance->ReadOutput(), kRectsStretched);
    // The operator sets the same path again: one more try.
    mark = LogSize();
    ASSERT_TRUE(instance->SetText("PDF File", c.path));
    ASSERT_TRUE(instance->ProcessFrame());
    EXPECT_EQ(LogFrom(mark), c.again);
    EXPECT_EQ(engine.LivePages(), 0);
  }
}

// Real PDFium behind the plug-in: the page upright, in colour, over white, and each file it
// cannot show said in one line.
TEST_F(PagoraRender, RealPdfiumShowsThePageAndSaysWhatIsWrongWithAFile) {
  if (!HaveRealEngine()) GTEST_SKIP() << "this build has no real PDFium";
  ASSERT_NE(Load(Folder::Pdfium), nullptr);
  struct Case {
    const char* what;
    std::string path;
    Lines log;
  };
  const Case cases[] = {
      {"a page", fixtures::kRects.path, {kOpened}},
      {"missing file", fixtures::kMissing, {kCannotRead}},
      {"not a PDF", fixtures::kBroken, {kNotAPdf}},
      {"cut short", fixtures::kTruncated, {kNotAPdf}},
      {"no pages", fixtures::kZeroPages, {kNoPages}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto instance = Instantiate(200, 200);
    ASSERT_NE(instance, nullptr);
    ASSERT_TRUE(instance->SetValue("Display Mode", 2));
    ASSERT_TRUE(instance->SetText("PDF File", c.path));
    const size_t mark = LogSize();
    ASSERT_TRUE(instance->ProcessFrame());
    EXPECT_EQ(LogFrom(mark), c.log);
  }
  auto instance = Instantiate(400, 200);
  ASSERT_NE(instance, nullptr);
  ASSERT_TRUE(instance->SetValue("Display Mode", 2));
  ASSERT_TRUE(instance->SetText("PDF File", fixtures::kRects.path));
  ASSERT_TRUE(instance->ProcessFrame());
  ExpectPixels(instance->ReadOutput(), kRectsStretched);
}

// Frames with a path set and no usable engine: `expected` once per path set, nothing drawn.
void ExpectOncePerTry(PagoraTest& test, host::Instance& instance, const Lines& expected) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    ASSERT_TRUE(instance.SetText("PDF File", fixtures::kRects.path));
    for (int frame = 0; frame < 2; ++frame) {
      const size_t mark = test.LogSize();
      ASSERT_TRUE(instance.ProcessFrame());
      EXPECT_EQ(test.LogFrom(mark), frame == 0 ? expected : Lines{});
      EXPECT_EQ(PixelAt(instance.ReadOutput(), 0.25, 0.25), (Rgba{0, 0, 0, 0}));
    }
  }
}

TEST_F(PagoraRender, NoEngineAnywhereIsSaidOncePerTry) {
  ASSERT_NE(Load(Folder::NoEngine), nullptr);
  auto instance = Instantiate(64, 64);
  ASSERT_NE(instance, nullptr);
  ExpectOncePerTry(*this, *instance, {kNoLibrary});
}

TEST_F(PagoraRender, MissingOrWrongProgramAndEngineAreNamedOncePerTry) {
  const std::string notLoaded = "Pagora: pdfium.dll could not be loaded beside the plugin. Cause: ";
  struct Case {
    const char* what;
    Folder folder;
    // The line, or how it starts where the system's reason ends it.
    std::string line;
  };
  const Case cases[] = {
      {"no render program", Folder::NoProgram,
       "Pagora: PagoraRender.exe is missing beside the plugin."},
      {"a render program that is none", Folder::BrokenProgram,
       "Pagora: PagoraRender.exe beside the plugin could not be started: "},
      {"no engine", Folder::NoEngine, kNoLibrary},
      {"a 32-bit engine", Folder::WrongKind, notLoaded + "it is not a 64-bit library ("},
      {"an engine without its dependency", Folder::MissingDependency,
       notLoaded + "a library it needs is missing ("},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_NE(Load(c.folder), nullptr);
    auto instance = Instantiate(64, 64);
    ASSERT_NE(instance, nullptr);
    for (int attempt = 0; attempt < 2; ++attempt) {
      ASSERT_TRUE(instance->SetText("PDF File", fixtures::kRects.path));
      const size_t mark = LogSize();
      for (int frame = 0; frame < 3; ++frame) ASSERT_TRUE(instance->ProcessFrame());
      const Lines lines = LogFrom(mark);
      ASSERT_EQ(lines.size(), 1u);
      EXPECT_EQ(lines[0].substr(0, c.line.size()), c.line);
      EXPECT_EQ(lines[0].back(), '.');
      EXPECT_EQ(PixelAt(instance->ReadOutput(), 0.25, 0.25), (Rgba{0, 0, 0, 0}));
    }
  }
}

TEST_F(PagoraRender, EngineWithoutAnEntryPointIsReleasedUninitialisedAndTheNameIsLogged) {
  const EngineCounters incomplete{};
  ASSERT_NE(Load(Folder::MissingEntry), nullptr);
  auto instance = Instantiate(64, 64);
  ASSERT_NE(instance, nullptr);
  ExpectOncePerTry(*this, *instance,
                   {"Pagora: pdfium.dll beside the plugin lacks the entry point "
                    "FPDFBitmap_GetStride."});
  EXPECT_EQ(incomplete.InitLibraryCalls(), 0);
}

}  // namespace
}  // namespace pagora_test
