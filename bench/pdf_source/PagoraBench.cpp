// RenderPage of the delivered plug-in in the headless host, split into the engine's render
// and our own work (BGRA to RGBA conversion, upload); the conversion against memcpy of the
// same bytes; and a steady frame, with its engine calls and heap allocations per frame.
// Needs a display for the GL context (Xvfb). The plug-in runs beside a counting engine that
// passes every call on to the delivered poppler engine.
#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "bench/support/AllocationCounter.h"
#include "ffgl/FFGLGl.h"
#include "host/GlContext.h"
#include "host/OffscreenTarget.h"
#include "host/PluginHost.h"
#include "pdf_source/PageImage.h"
#include "shared/Presentation.h"
#include "stand-ins/common/FpdfEntryPoints.h"
#include "tests/fixtures/PdfAssembly.h"

namespace {

// A4 and the same page 2.5 times as large: rendered at 1191 x 1684 and at 2896 x 4096.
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

// One page per kind, uncompressed, Helvetica from the engine's standard fonts.
std::string WriteBenchPdf() {
  std::vector<std::string> objects = {"", "<< /Type /Catalog /Pages 2 0 R >>",
                                      "<< /Type /Pages /Kids [4 0 R 6 0 R] /Count 2 >>",
                                      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
  for (const PageKind& page : kPages) {
    std::ostringstream object;
    object << "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " << kA4Width * page.scale << ' '
           << kA4Height * page.scale << "] /Resources << /Font << /F1 3 0 R >> >> /Contents "
           << objects.size() + 1 << " 0 R >>";
    objects.push_back(object.str());
    const std::string contents = SlideContents(page.scale);
    objects.push_back("<< /Length " + std::to_string(contents.size()) + " >>\nstream\n" + contents +
                      "\nendstream");
  }
  const std::string file = fixtures::AssemblePdf(objects);
  const std::string path = std::string(BENCH_OUTPUT_DIR) + "/pagora-bench.pdf";
  std::ofstream(path, std::ios::binary | std::ios::trunc) << file;
  return path;
}

const std::string& BenchPdf() {
  static const std::string path = WriteBenchPdf();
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

struct HostedPlugin {
  std::unique_ptr<host::GlContext> context;
  std::unique_ptr<host::Plugin> plugin;
  std::unique_ptr<host::Instance> instance;
  void* countingEngine = nullptr;

  bool Start(benchmark::State& state) {
    std::string error;
    context = host::GlContext::Create(&error);
    if (context) plugin = host::Plugin::Load(BENCH_PLUGIN, &error);
    if (plugin && plugin->Initialise()) instance = plugin->Instantiate(1920, 1080);
    if (!instance) {
      state.SkipWithError(("cannot run the plug-in: " + error).c_str());
      return false;
    }
    instance->SetText("PDF File", BenchPdf());
    // The module the plug-in loads beside itself, so the counts are the plug-in's.
    countingEngine = dlopen(BENCH_PLUGIN_DIR "/pdfium.dll", RTLD_NOW | RTLD_LOCAL);
    if (countingEngine == nullptr) {
      state.SkipWithError("no counting engine beside the plug-in");
      return false;
    }
    return true;
  }

  long EngineCalls() const {
    return reinterpret_cast<long (*)()>(dlsym(countingEngine, "CountingEngine_Calls"))();
  }

  double EngineMilliseconds() const {
    const auto nanoseconds =
        reinterpret_cast<long long (*)()>(dlsym(countingEngine, "CountingEngine_Nanoseconds"));
    return static_cast<double>(nanoseconds()) / 1e6;
  }

  ~HostedPlugin() {
    instance.reset();
    plugin.reset();
    if (countingEngine != nullptr) dlclose(countingEngine);
  }
};

// Setting "Page", even to the page shown, renders it again in the next frame. The frame's
// time splits into the engine's calls (the counting engine's clock), the draw (a frame
// without a change, timed apart) and the rest, which is ours: conversion and upload.
void BM_RenderPage(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  const PageKind& page = kPages[state.range(0)];
  HostedPlugin hosted;
  if (!hosted.Start(state)) return;
  const double engineBefore = hosted.EngineMilliseconds();
  Clock::duration frames{};
  Clock::duration draws{};
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    hosted.instance->SetValue("Page", static_cast<float>(state.range(0) + 1));
    hosted.instance->ProcessFrame();
    glFinish();
    const Clock::time_point rendered = Clock::now();
    state.PauseTiming();
    hosted.instance->ProcessFrame();
    glFinish();
    draws += Clock::now() - rendered;
    frames += rendered - start;
    state.ResumeTiming();
  }
  const double renders = static_cast<double>(state.iterations());
  const auto milliseconds = [](Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
  };
  const double engineMs = hosted.EngineMilliseconds() - engineBefore;
  state.counters["engine_ms"] = engineMs / renders;
  state.counters["draw_ms"] = milliseconds(draws) / renders;
  state.counters["own_ms"] = (milliseconds(frames) - milliseconds(draws) - engineMs) / renders;
  state.SetLabel(std::string(page.name) + " " + std::to_string(page.width) + "x" +
                 std::to_string(page.height));
}
BENCHMARK(BM_RenderPage)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);

// Frames that change nothing: no engine call and no allocation of the plug-in's own. With a
// page shown the frame draws it; the draw's own cost in the GL driver is BM_DrawOnly.
void SteadyFrames(benchmark::State& state, bool pageShown) {
  HostedPlugin hosted;
  if (!hosted.Start(state)) return;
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

// The engine's part of RenderPage: page, bitmap, white fill, render, release.
void BM_EngineRender(benchmark::State& state) {
  const PageKind& page = kPages[state.range(0)];
  void* engine = dlopen(DELIVERY_DIR "/pdfium.dll", RTLD_NOW | RTLD_LOCAL);
  if (engine == nullptr) {
    state.SkipWithError("no engine in the delivery folder");
    return;
  }
  auto symbol = [engine](const char* name) { return dlsym(engine, name); };
  const auto init = reinterpret_cast<decltype(&FPDF_InitLibrary)>(symbol("FPDF_InitLibrary"));
  const auto load = reinterpret_cast<decltype(&FPDF_LoadDocument)>(symbol("FPDF_LoadDocument"));
  const auto loadPage = reinterpret_cast<decltype(&FPDF_LoadPage)>(symbol("FPDF_LoadPage"));
  const auto closePage = reinterpret_cast<decltype(&FPDF_ClosePage)>(symbol("FPDF_ClosePage"));
  const auto create = reinterpret_cast<decltype(&FPDFBitmap_Create)>(symbol("FPDFBitmap_Create"));
  const auto fill = reinterpret_cast<decltype(&FPDFBitmap_FillRect)>(symbol("FPDFBitmap_FillRect"));
  const auto render =
      reinterpret_cast<decltype(&FPDF_RenderPageBitmap)>(symbol("FPDF_RenderPageBitmap"));
  const auto destroy =
      reinterpret_cast<decltype(&FPDFBitmap_Destroy)>(symbol("FPDFBitmap_Destroy"));
  const auto close = reinterpret_cast<decltype(&FPDF_CloseDocument)>(symbol("FPDF_CloseDocument"));
  init();
  FPDF_DOCUMENT document = load(BenchPdf().c_str(), nullptr);
  for (auto _ : state) {
    FPDF_PAGE loaded = loadPage(document, static_cast<int>(state.range(0)));
    FPDF_BITMAP bitmap = create(page.width, page.height, 1);
    fill(bitmap, 0, 0, page.width, page.height, 0xFFFFFFFFu);
    render(bitmap, loaded, 0, 0, page.width, page.height, 0, 0);
    destroy(bitmap);
    closePage(loaded);
  }
  close(document);
  state.SetLabel(page.name);
}
BENCHMARK(BM_EngineRender)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);

// ---- Our own work ----------------------------------------------------------------------------

void BM_ConvertBgraToRgba(benchmark::State& state) {
  Pixels pixels(kPages[state.range(0)]);
  for (auto _ : state) {
    ConvertBgraToRgba(pixels.bgra.data(), static_cast<size_t>(pixels.width) * 4, pixels.width,
                      pixels.height, pixels.rgba.data());
    benchmark::DoNotOptimize(pixels.rgba.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(pixels.bgra.size()));
  state.SetLabel(kPages[state.range(0)].name);
}
BENCHMARK(BM_ConvertBgraToRgba)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);

// As RenderPage converts: into a buffer allocated for this render, whose pages the system
// maps in on first touch.
void BM_ConvertIntoNewBuffer(benchmark::State& state) {
  Pixels pixels(kPages[state.range(0)]);
  for (auto _ : state) {
    const std::unique_ptr<uint8_t[]> rgba(new uint8_t[pixels.bgra.size()]);
    ConvertBgraToRgba(pixels.bgra.data(), static_cast<size_t>(pixels.width) * 4, pixels.width,
                      pixels.height, rgba.get());
    benchmark::DoNotOptimize(rgba.get());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(pixels.bgra.size()));
  state.SetLabel(kPages[state.range(0)].name);
}
BENCHMARK(BM_ConvertIntoNewBuffer)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);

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

// The upload as RenderPage makes it, finished before the clock stops.
void BM_Upload(benchmark::State& state) {
  std::string error;
  auto context = host::GlContext::Create(&error);
  if (!context) {
    state.SkipWithError(error.c_str());
    return;
  }
  Pixels pixels(kPages[state.range(0)]);
  GLuint texture = 0;
  glGenTextures(1, &texture);
  for (auto _ : state) {
    glBindTexture(GL_TEXTURE_2D, texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, pixels.width, pixels.height, 0, GL_RGBA,
                 GL_UNSIGNED_BYTE, pixels.rgba.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    glFinish();
  }
  glDeleteTextures(1, &texture);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(pixels.rgba.size()));
  state.SetLabel(kPages[state.range(0)].name);
}
BENCHMARK(BM_Upload)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
