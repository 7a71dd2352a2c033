// The delivered plug-in in the headless host: the host's frame (frame call + glFinish) when
// steady, on a step to a neighbour the worker has ready, and on a jump to a page that is not
// ready, with the engine's render time beside them; a steady frame's engine calls and heap
// allocations; and the parts of a render: the engine's, the conversion (also against memcpy
// and into a fresh buffer), the upload (new storage or in place).
// Needs a display for the GL context (Xvfb). The plug-in runs beside a counting engine that
// passes every call on to the delivered poppler engine.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <new>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/pdf_source/CountingEngineCounts.h"
#include "bench/support/AllocationCounter.h"
#include "ffgl/FFGLGl.h"
#include "host/GlContext.h"
#include "host/OffscreenTarget.h"
#include "host/PluginHost.h"
#include "pdf_render/PageImage.h"
#include "shared/Presentation.h"
#include "tests/fixtures/PdfAssembly.h"
#include "tests/stand-ins/EngineLibrary.h"

namespace {

// A4 and the same page 2.5 times as large; the engine and conversion benchmarks render them at
// 1191 x 1684 and 2896 x 4096 pixels, the host's frames show them on a 1920 x 1080 output, at
// the size they cover there.
struct PageKind {
  const char* name;
  double scale;
  int width, height;
};
constexpr PageKind kPages[] = {{"A4", 1.0, 1191, 1684}, {"A4x2.5", 2.5, 2896, 4096}};
constexpr double kA4Width = 595.28;
constexpr double kA4Height = 841.89;

// Coloured shapes and text over the page, like a slide.
std::string SlideContents(double scale) {
  std::ostringstream c;
  c << "q " << scale << " 0 0 " << scale << " 0 0 cm\n"
    << "0.85 0.45 0.1 rg 0 0 595.28 841.89 re f\n"
    << "1 1 1 rg 20 20 555.28 801.89 re f 0.85 0.45 0.1 rg 30 30 535.28 781.89 re f\n"
    << "0.9 0.1 0.2 rg 440 700 100 100 re f\n"
    << "1 0.85 0 rg 100 750 m 127.6 750 150 727.6 150 700 c 150 672.4 127.6 650 100 650 c "
       "72.4 650 50 672.4 50 700 c 50 727.6 72.4 750 100 750 c f\n"
    << "0.2 0.8 1 rg 50 50 m 150 50 l 100 150 l f\n"
    << "1 1 1 rg BT /F1 220 Tf 200 330 Td (2) Tj ET\n"
    << "BT /F1 28 Tf 60 250 Td (A page of slides with text and shapes) Tj ET\n"
    << "BT /F1 12 Tf 60 200 Td (Lorem ipsum dolor sit amet, consectetur adipiscing elit.) Tj "
       "ET\nQ";
  return c.str();
}

// One page per kind given, uncompressed, Helvetica from the engine's standard fonts.
std::string WriteBenchPdf(const std::string& name, const std::vector<PageKind>& pages) {
  std::vector<std::string> objects = {"", "<< /Type /Catalog /Pages 2 0 R >>", "",
                                      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
  std::ostringstream kids;
  for (const PageKind& page : pages) {
    kids << objects.size() << " 0 R ";
    std::ostringstream object;
    object << "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " << kA4Width * page.scale << ' '
           << kA4Height * page.scale << "] /Resources << /Font << /F1 3 0 R >> >> /Contents "
           << objects.size() + 1 << " 0 R >>";
    objects.push_back(object.str());
    const std::string contents = SlideContents(page.scale);
    objects.push_back("<< /Length " + std::to_string(contents.size()) + " >>\nstream\n" + contents +
                      "\nendstream");
  }
  objects[2] =
      "<< /Type /Pages /Kids [" + kids.str() + "] /Count " + std::to_string(pages.size()) + " >>";
  const std::string file = fixtures::AssemblePdf(objects);
  const std::string path = std::string(BENCH_OUTPUT_DIR) + "/pagora-bench-" + name + ".pdf";
  std::ofstream(path, std::ios::binary | std::ios::trunc) << file;
  return path;
}

const std::string& BenchPdf() {
  static const std::string path = WriteBenchPdf("kinds", {kPages[0], kPages[1]});
  return path;
}

struct Pixels {
  explicit Pixels(const PageKind& page)
      : width(page.width),
        height(page.height),
        bgra(static_cast<size_t>(width) * height * 4),
        rgba(bgra.size()) {
    for (size_t i = 0; i < bgra.size(); ++i) bgra[i] = static_cast<uint8_t>(i * 7);
  }
  int width, height;
  std::vector<uint8_t> bgra;
  std::vector<uint8_t> rgba;
};

// ---- The plug-in in the host -----------------------------------------------------------------

// The counting engine's counts, zeroed, in the file every render process started from now on
// names in its environment.
CountingEngineCounts* SharedCounts() {
  static CountingEngineCounts* const counts = [] {
    const std::string file = std::string(BENCH_OUTPUT_DIR) + "/counting-engine-counts";
    const int fd = open(file.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    void* shared = MAP_FAILED;
    if (fd >= 0 && ftruncate(fd, sizeof(CountingEngineCounts)) == 0) {
      shared =
          mmap(nullptr, sizeof(CountingEngineCounts), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    }
    if (fd >= 0) close(fd);
    setenv(kCountingEngineFileVariable, file.c_str(), 1);
    static CountingEngineCounts none;
    return shared != MAP_FAILED ? new (shared) CountingEngineCounts : &none;
  }();
  counts->calls = 0;
  counts->nanoseconds = 0;
  counts->renders = 0;
  return counts;
}

struct HostedPlugin {
  std::unique_ptr<host::GlContext> context;
  std::unique_ptr<host::Plugin> plugin;
  std::unique_ptr<host::Instance> instance;
  // The counting engine's counts, shared with the render process it runs in.
  CountingEngineCounts* counts = SharedCounts();

  bool Start(benchmark::State& state, const std::string& pdf = BenchPdf()) {
    std::string error;
    context = host::GlContext::Create(&error);
    if (context) plugin = host::Plugin::Load(BENCH_PLUGIN, &error);
    if (plugin && plugin->Initialise()) instance = plugin->Instantiate(1920, 1080);
    if (!instance) {
      state.SkipWithError(("cannot run the plug-in: " + error).c_str());
      return false;
    }
    instance->SetText("PDF File", pdf);
    return true;
  }

  long EngineCalls() const { return static_cast<long>(counts->calls.load()); }

  long Renders() const { return static_cast<long>(counts->renders.load()); }

  // Frames, as a host makes them, until the worker has made `count` renders in all (for at
  // most a minute), and one more that shows what they made.
  bool WaitForRenders(long count) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (Renders() < count) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      instance->ProcessFrame();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    instance->ProcessFrame();
    glFinish();
    return true;
  }

  double EngineMilliseconds() const {
    return static_cast<double>(counts->nanoseconds.load()) / 1e6;
  }

  ~HostedPlugin() {
    instance.reset();
    plugin.reset();
  }
};

// The host's frame: the frame call and glFinish. Before each timed frame the worker has done
// all it was asked (the shown page and its two neighbours ready), as between steps on stage.
// Steady: nothing changes. Step: "Page" to the next page, which is ready. Jump: four pages on,
// where nothing is ready: the frame waits its bound and draws the page it drew before.
enum class FrameKind { Steady, Step, Jump };
constexpr int kBenchPages = 8;

const std::string& PagesOf(const PageKind& page) {
  static const std::string a4 = WriteBenchPdf("a4", std::vector<PageKind>(kBenchPages, kPages[0]));
  static const std::string large =
      WriteBenchPdf("large", std::vector<PageKind>(kBenchPages, kPages[1]));
  return &page == &kPages[0] ? a4 : large;
}

long PeakResidentKiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

void HostFrames(benchmark::State& state, FrameKind kind) {
  using Clock = std::chrono::steady_clock;
  const PageKind& page = kPages[state.range(0)];
  HostedPlugin hosted;
  if (!hosted.Start(state, PagesOf(page))) return;
  long renders = 3;
  if (!hosted.WaitForRenders(renders)) return state.SkipWithError("the worker did not render");
  const double engineBefore = hosted.EngineMilliseconds();
  const long rendersBefore = hosted.Renders();
  int shown = 1;
  double longest = 0;
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    if (kind != FrameKind::Steady) {
      shown = (shown - 1 + (kind == FrameKind::Step ? 1 : 4)) % kBenchPages + 1;
      hosted.instance->SetValue("Page", static_cast<float>(shown));
    }
    hosted.instance->ProcessFrame();
    glFinish();
    longest =
        std::max(longest, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    if (kind == FrameKind::Steady) continue;
    state.PauseTiming();
    // A step leaves one new neighbour to render, a jump the page and both neighbours.
    renders += kind == FrameKind::Step ? 1 : 3;
    if (!hosted.WaitForRenders(renders)) return state.SkipWithError("the worker did not render");
    state.ResumeTiming();
  }
  const long rendered = hosted.Renders() - rendersBefore;
  if (rendered > 0) {
    state.counters["engine_ms_per_render"] =
        (hosted.EngineMilliseconds() - engineBefore) / static_cast<double>(rendered);
  }
  state.counters["longest_frame_ms"] = longest;
  state.counters["peak_rss_MiB"] = static_cast<double>(PeakResidentKiB()) / 1024.0;
  state.SetLabel(page.name);
}

void BM_HostFrameSteady(benchmark::State& state) {
  HostFrames(state, FrameKind::Steady);
}
BENCHMARK(BM_HostFrameSteady)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);

void BM_HostFrameStepToReadyNeighbour(benchmark::State& state) {
  HostFrames(state, FrameKind::Step);
}
// Each timed frame waits untimed for renders, so a fixed count keeps the run short.
BENCHMARK(BM_HostFrameStepToReadyNeighbour)
    ->DenseRange(0, 1)
    ->Iterations(24)
    ->Unit(benchmark::kMillisecond);

void BM_HostFrameJumpToPageNotReady(benchmark::State& state) {
  HostFrames(state, FrameKind::Jump);
}
BENCHMARK(BM_HostFrameJumpToPageNotReady)
    ->DenseRange(0, 1)
    ->Iterations(16)
    ->Unit(benchmark::kMillisecond);

// Frames that change nothing: no engine call and no allocation of the plug-in's own. With a
// page shown the frame draws it; the draw's own cost in the GL driver is BM_DrawOnly.
void SteadyFrames(benchmark::State& state, bool pageShown) {
  HostedPlugin hosted;
  if (!hosted.Start(state)) return;
  // The page and its neighbour, rendered before the count starts.
  if (pageShown && !hosted.WaitForRenders(2))
    return state.SkipWithError("the worker did not render");
  if (!pageShown) hosted.instance->SetText("PDF File", "");
  hosted.instance->ProcessFrame();
  glFinish();
  const long callsBefore = hosted.EngineCalls();
  const long allocationsBefore = bench_support::ProcessHeapAllocations();
  for (auto _ : state) {
    hosted.instance->ProcessFrame();
  }
  glFinish();
  const double frames = static_cast<double>(state.iterations());
  state.counters["engine_calls_per_frame"] = (hosted.EngineCalls() - callsBefore) / frames;
  state.counters["allocations_per_frame"] =
      (bench_support::ProcessHeapAllocations() - allocationsBefore) / frames;
}

void BM_SteadyFrame(benchmark::State& state) {
  SteadyFrames(state, true);
}
BENCHMARK(BM_SteadyFrame)->Unit(benchmark::kMicrosecond);

void BM_SteadyFrameWithoutPage(benchmark::State& state) {
  SteadyFrames(state, false);
}
BENCHMARK(BM_SteadyFrameWithoutPage)->Unit(benchmark::kMicrosecond);

// The presentation pass alone, drawing a page-sized texture as the steady frame does: what
// the GL driver itself costs per draw.
void BM_DrawOnly(benchmark::State& state) {
  std::string error;
  auto context = host::GlContext::Create(&error);
  if (!context) {
    state.SkipWithError(error.c_str());
    return;
  }
  host::OffscreenTarget target;
  Presentation presentation(PresentationVariant::Page);
  if (!target.Create(1920, 1080) || !CreatePresentation(presentation)) {
    state.SkipWithError("no presentation pass");
    return;
  }
  Pixels pixels(kPages[0]);
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, pixels.width, pixels.height, 0, GL_RGBA,
               GL_UNSIGNED_BYTE, pixels.rgba.data());
  glBindTexture(GL_TEXTURE_2D, 0);
  const FFViewport viewport{0, 0, 1920, 1080};
  target.Bind();
  DrawFitted(presentation, texture, pixels.width, pixels.height, viewport, 0.0f);
  glFinish();
  const long allocationsBefore = bench_support::ProcessHeapAllocations();
  for (auto _ : state) {
    target.Bind();
    DrawFitted(presentation, texture, pixels.width, pixels.height, viewport, 0.0f);
  }
  glFinish();
  state.counters["allocations_per_frame"] =
      (bench_support::ProcessHeapAllocations() - allocationsBefore) /
      static_cast<double>(state.iterations());
  glDeleteTextures(1, &texture);
  ReleasePresentation(presentation);
}
BENCHMARK(BM_DrawOnly)->Unit(benchmark::kMicrosecond);

// ---- The engine alone ------------------------------------------------------------------------

// The engine's part of a render as the worker makes it: page, white fill of the kept bitmap,
// render, page closed.
void BM_EngineRender(benchmark::State& state) {
  const PageKind& page = kPages[state.range(0)];
  // Loaded once and kept, as the library state it starts is never destroyed.
  static const EngineLibrary library(DELIVERY_DIR "/pdfium.dll");
  EngineApi engine;
  if (!library.Resolve(engine)) {
    state.SkipWithError("no engine in the delivery folder");
    return;
  }
  engine.InitLibrary();
  FPDF_DOCUMENT document = engine.LoadDocument(BenchPdf().c_str(), nullptr);
  FPDF_BITMAP bitmap = engine.BitmapCreate(page.width, page.height, 1);
  for (auto _ : state) {
    FPDF_PAGE loaded = engine.LoadPage(document, static_cast<int>(state.range(0)));
    engine.BitmapFillRect(bitmap, 0, 0, page.width, page.height, 0xFFFFFFFFu);
    engine.RenderPageBitmap(bitmap, loaded, 0, 0, page.width, page.height, 0, 0);
    engine.ClosePage(loaded);
  }
  engine.BitmapDestroy(bitmap);
  engine.CloseDocument(document);
  state.SetLabel(page.name);
}
BENCHMARK(BM_EngineRender)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);

// ---- Our own work ----------------------------------------------------------------------------

void BM_Memcpy(benchmark::State& state) {
  Pixels pixels(kPages[state.range(0)]);
  for (auto _ : state) {
    std::memcpy(pixels.rgba.data(), pixels.bgra.data(), pixels.bgra.size());
    benchmark::DoNotOptimize(pixels.rgba.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(pixels.bgra.size()));
  state.SetLabel(kPages[state.range(0)].name);
}
BENCHMARK(BM_Memcpy)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);

// The upload of a ready page, finished before the clock stops: into new storage (range 1 = 0)
// or in place into storage of the same size, as a page change of the same size does.
void BM_Upload(benchmark::State& state) {
  std::string error;
  auto context = host::GlContext::Create(&error);
  if (!context) {
    state.SkipWithError(error.c_str());
    return;
  }
  Pixels pixels(kPages[state.range(0)]);
  const bool inPlace = state.range(1) != 0;
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, pixels.width, pixels.height, 0, GL_RGBA,
               GL_UNSIGNED_BYTE, nullptr);
  glFinish();
  for (auto _ : state) {
    glBindTexture(GL_TEXTURE_2D, texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    if (inPlace) {
      glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, pixels.width, pixels.height, GL_RGBA,
                      GL_UNSIGNED_BYTE, pixels.rgba.data());
    } else {
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, pixels.width, pixels.height, 0, GL_RGBA,
                   GL_UNSIGNED_BYTE, pixels.rgba.data());
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    glFinish();
  }
  glDeleteTextures(1, &texture);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(pixels.rgba.size()));
  state.SetLabel(std::string(kPages[state.range(0)].name) + (inPlace ? " in place" : " new"));
}
BENCHMARK(BM_Upload)->ArgsProduct({{0, 1}, {0, 1}})->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
