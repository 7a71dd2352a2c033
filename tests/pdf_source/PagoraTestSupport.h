// What the Pagora suites share: the plug-in folders of the test build (each with its own
// "pdfium.dll" beside the plug-in), a fixture that runs the plug-in in the headless host with
// the fakes reset, the test engine's counters and pixel reading.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "host/GlContext.h"
#include "host/PluginHost.h"
#include "platform/Module.h"
#include "tests/pdf_source/RenderProcesses.h"

namespace pagora_test {

// The folder of one copy of the test plug-in, named after the engine that lies beside it
// (no-program: the test engine, but no render program; pdfium: real PDFium, where the build has
// it, see HaveRealEngine).
enum class Folder {
  TestEngine,
  MissingEntry,
  PaddedStride,
  BlockingOnly,
  NoEngine,
  NoProgram,
  MissingDependency,
  WrongKind,
  BrokenProgram,
  Pdfium
};

bool HaveRealEngine();

std::string PluginPath(Folder folder);
// The "pdfium.dll" beside that copy (absent in the no-engine folder).
std::string EnginePath(Folder folder);

// What the test engines did in the render processes of the running test, counted from the
// events they append to the test's own file (the fixture names it in the environment, which
// every render process inherits).
class EngineCounters {
 public:
  int InitLibraryCalls() const { return Count("init"); }
  int DestroyLibraryCalls() const { return Count("destroy"); }
  int LiveDocuments() const { return Count("document+") - Count("document-"); }
  int LivePages() const { return Count("page+") - Count("page-"); }
  // Renders under way in render processes that are still running: a killed one leaves its
  // render begun and never ended.
  int RendersRunning() const;
  int RendersCancelled() const { return Count("cancelled"); }
  int RendersFinished() const { return Count("finished"); }
  int LastRenderFlags() const { return Last("flags"); }
  // The row padding of the engine variant that was initialised last; -1 before.
  int LastInitialisedPadding() const { return Last("init"); }

 private:
  int Count(const std::string& event) const;
  // The value of the last such event; -1 when there is none.
  int Last(const std::string& event) const;
};

// Whether the memory limit of a render process holds here: not under a sanitizer (none is set)
// nor under Wine (which enforces no job memory limit); `why` says why not.
bool MemoryLimitHolds(std::string& why);

struct Rgba {
  uint8_t r, g, b, a;
  bool operator==(const Rgba& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
};
std::ostream& operator<<(std::ostream& out, const Rgba& c);

constexpr Rgba kWhite{255, 255, 255, 255};
constexpr Rgba kRed{255, 0, 0, 255};
constexpr Rgba kBlue{0, 0, 255, 255};
constexpr Rgba kBlack{0, 0, 0, 255};

// The pixel at a fraction of the picture's width and height (0,0 = top left).
Rgba PixelAt(const host::Picture& picture, double x, double y);

// One page of a PDF written at test time: its size in points, filled with one colour, and how
// long the test engine takes to render it (kNeverEnds: forever).
struct ColourPage {
  double width;
  double height;
  Rgba colour;
  int renderDelayMs = 0;
  // The test engine's /TestEngineFault of the page: "Crash", "NoPause", "Allocate"; "" for none.
  std::string fault{};
};
constexpr int kNeverEnds = -1;
// Writes a PDF of those pages (uncompressed, so every engine draws it) into the tests'
// output folder and gives its path.
std::string WriteColourPagesPdf(const std::string& name, const std::vector<ColourPage>& pages);

// Writes `bytes` into the tests' output folder under `name` and gives its path.
std::string WriteTestFile(const std::string& name, const std::string& bytes);

constexpr Rgba kGreen{0, 255, 0, 255};
constexpr Rgba kYellow{255, 255, 0, 255};
// Four 200 x 100 pages: red, green, blue, yellow.
std::string FourColourPages();

using Lines = std::vector<std::string>;

class PagoraTest : public ::testing::Test {
 public:
  void SetUp() override;
  void TearDown() override;

  // Loads and initialises the plug-in copy in `folder`; failures are reported.
  host::Plugin* Load(Folder folder = Folder::TestEngine);
  // An instance of the loaded plug-in; its default pass has run.
  std::unique_ptr<host::Instance> Instantiate(uint32_t width = 400, uint32_t height = 200);

  // Log lines from `mark` (a count of lines) on.
  Lines LogFrom(size_t mark) const;
  size_t LogSize() const;

  std::unique_ptr<host::GlContext> context;
  std::unique_ptr<host::Plugin> plugin;
};

// Whether `condition` holds within `timeout`, asked every millisecond: for what the render
// worker does after the frame that asked for it. The timeout only catches a hang.
bool Eventually(const std::function<bool()>& condition,
                std::chrono::milliseconds timeout = std::chrono::seconds(30));

// The value-changed events pending on `instance`, as the parameter indices that carry them.
std::vector<uint32_t> ChangedParameters(host::Instance& instance);

}  // namespace pagora_test
